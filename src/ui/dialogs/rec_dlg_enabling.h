// The enabling of the record dialog's buttons, as one function of what just happened and what
// the dialog shows. Each event sets only the buttons its row of the table names; the others keep
// what they had ("no change"), which is why the function takes the enabling it changes.
//
// New User Message, Exit, Help and the list are always enabled and so are not listed here.
#pragma once

namespace qorlum::ui {

enum class rec_mode { idle, recording, playing };

enum class rec_event {
    setup,             // the dialog's set-up, after the lists are filled
    recording_started, // Record opened the input
    playback_started,  // Play opened the output
    stopped_recording, // `stop` ended a recording (and its processing)
    stopped_playback,  // `stop` ended a play-back
    message_added,     // New User Message made and selected a row
    message_deleted,   // Delete Message refilled the list
    device_picked,     // the user chose a device in one of the two combo boxes
};

// What the dialog shows when the event has happened.
struct rec_view {
    rec_mode mode = rec_mode::idle;
    bool row_selected = false;
    bool input_chosen = false;
    bool output_chosen = false;
};

struct rec_enabling {
    bool record = false;
    bool play = false;
    bool stop = false;
    bool delete_message = false;
    bool edit = false;

    friend bool operator==(const rec_enabling&, const rec_enabling&) = default;
};

// Where the focus goes after the event; `unchanged` leaves it where it is.
enum class rec_focus { unchanged, stop, play, list };

struct rec_enabling_change {
    rec_enabling enabling;
    rec_focus focus = rec_focus::unchanged;
};

rec_enabling_change next_enabling(rec_enabling now, rec_event e, const rec_view& v);

} // namespace qorlum::ui
