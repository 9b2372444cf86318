// `player_session`: the one owner of a playing installation. It holds the wave output and is
// the receiver of its notices and timers; it loads the state, starts the programme, keeps the
// output fed on every idle pass, retries a device that will not open, hears when an open
// output's device goes away and comes back, counts the time the programme went unheard, checks the
// pack's reminder, and saves the state whenever something changed, trying again after a failed
// save. With the state it keeps the key of the chosen output device, and at start it moves the
// stored device index to where that device is now (dialogs/settings_rules.h).
//
// Every front end (the main window, `qorlum-tool play`, the screenshot command, the tests) holds
// one session and repeats none of this. Edits of the stored data go through the named
// operations below: each applies a whole edit in one call and marks the state dirty, so a
// dialog works on a copy and the scheduler never sees half an edit.
//
// Runs on the user-interface thread only; the host delivers the device's notices there.
#pragma once

#include "asrun/play_log.h"
#include "library/install_lock.h"
#include "library/records.h"
#include "library/state_blocks.h"
#include "platform/host.h"
#include "platform/host_timer.h"
#include "platform/sound_device.h"
#include "playback/rotation_rate.h"
#include "playback/wsc.h"
#include "recording/telephone_processing.h"
#include "session/silence_tally.h"
#include "state/state_file.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qorlum {

struct program;

inline constexpr int output_retry_timer = 1;
inline constexpr int reminder_timer = 2;
inline constexpr int save_retry_timer = 3;
inline constexpr int output_retry_ms = 5000;
inline constexpr int reminder_check_ms = 25000;
inline constexpr int save_retry_ms = 5000;

// The names of the sound devices, row i being device id i.
struct device_lists {
    std::vector<std::string> outputs;
    std::vector<std::string> inputs;
};

// What a front end hears of. Every member may be left empty.
struct session_listener {
    // The output could not be opened; it is retried every 5 seconds until it opens.
    std::function<void()> output_failed;
    // The output opened after failing, or its device came back after it was lost.
    std::function<void()> output_back;
    // The open output's device went away (a card pulled, the sound server ended): the
    // programme goes on unheard until output_back.
    std::function<void()> output_lost;
    // The pack's reminder is due: shows its text and returns when the user has seen it. While
    // empty the session checks no reminder.
    std::function<void(const std::string& text)> reminder_due;
    // A save failed (the change stays and is saved again later), or succeeded after failing.
    std::function<void(bool saved)> save_result;
    // Someone other than the front end (a request on the control socket) changed the tables
    // or the settings: what shows them is out of date.
    std::function<void()> tables_changed;
    // A play finished and went to the as-run log.
    std::function<void(const play_record&)> play_ended;
    // The as-run log could not be written (`writing` false), or is written again: one line
    // that says so, once each time.
    std::function<void(bool writing, const std::string& line)> play_log_health;
};

// What start() did: nothing when another writer holds the installation (`refusal` says so in
// one line), else the programme plays and `loaded` says where the state came from.
struct session_start {
    std::string refusal;
    // The refusal is another writer's hold (not a lock that could not be made at all).
    bool held_elsewhere = false;
    state_load_report loaded;

    bool started() const { return refusal.empty(); }
};

class player_session final : public notice_sink, public timer_sink {
public:
    using save_function = std::function<bool(program&)>;

    player_session(
        program& p, sound_devices& devices, host& h,
        save_function save = [](program& q) { return save_state(q); });
    // Closes the output (no notice reaches the session after this) and saves what is unsaved.
    ~player_session();
    player_session(const player_session&) = delete;
    player_session& operator=(const player_session&) = delete;

    void set_listener(session_listener l) { listener_ = std::move(l); }

    // Takes the installation's one-writer lock for as long as the session lives: nothing, or the
    // one line that says which process holds it. start() claims it when nobody has.
    std::optional<std::string> claim();
    // The lock is held on a directory that cannot be written (a read-only filesystem): the
    // session plays what it has, and nothing it would save there will be.
    bool read_only() const { return lock_ && !lock_->writable(); }
    // Loads the state for writing, starts the programme, opens the output (arming the retry when
    // it fails) and starts the reminder checks. Once per session. `device_for_this_run` plays
    // on that output device instead of the stored one, without marking the state.
    session_start start(std::optional<int> device_for_this_run = std::nullopt);
    // Loads the state for reading only and starts nothing: for pictures of the windows.
    void load_read_only();

    // Every idle pass: the output's idle refill, then the save when the state is dirty. Wants no
    // further pass of its own (returns false).
    bool idle();

    // Named operations on the stored data; each marks the state dirty.
    void mark_dirty() { dirty_ = true; }
    bool dirty() const { return dirty_; }
    // A rotation-rate command on message `index` (nothing happens to an index past the table,
    // but the state is marked all the same, as the window's command always did).
    void rate_message(int index, rotation_rate r);
    // Replaces message `index` with an edited copy.
    void commit_message(int index, const mes_blk& edited);
    // A new user message at the clock snapshot's time (recording/user_messages.h): its index,
    // or -1 when the table is full (then nothing is marked).
    int new_user_message();
    // Gives message `index`'s audio up (deferred while a player holds it or the saved state
    // names it) and frees the record; false for an index outside the table.
    bool delete_message(int index);
    // Binds a committed recording to message `index`, giving its previous audio up; for an
    // index outside the table the recording is given up instead and false returned.
    bool commit_recording(int index, const recorded_audio& audio);
    // The on-hold level 0..100 (higher is taken as 100), heard on the next buffer.
    void set_level(std::uint8_t level);
    // Moves the programme to output device `id` (-1: none) from where it has got to; a device
    // that will not open is retried every 5 seconds, as at start.
    void set_output_device(int id);

    // Holds the programme where it is: the output plays silence, and resuming goes on from
    // there. The output is opened again either way, so the buffers queued ahead (some seconds)
    // go and the change is heard at once; what they held is not played again. Nothing is
    // stored: a new start plays.
    void set_paused(bool paused);
    bool paused() const { return paused_; }

    device_lists devices() const;
    // The output devices, for finding one by its key.
    const sound_devices& output_devices() const { return devices_; }
    // Tells the listener that the tables or settings changed behind the front end's back.
    void tables_changed() {
        if (listener_.tables_changed) {
            listener_.tables_changed();
        }
    }
    // The sound devices, for a dialog that opens one of its own (the record dialog).
    sound_devices& sound() { return devices_; }
    // The record dialog's input and output rows (-1: none), as its Exit keeps them.
    void set_record_devices(std::int8_t input, std::int8_t output);
    // Frees the output device for another user (the record dialog) and takes it back.
    void suspend_output();
    void resume_output();

    // The reminder check the 25-second timer runs.
    void check_reminder();
    // Saves now when dirty; true when nothing is left unsaved. The exit path calls it.
    bool flush();

    void notice(const wave_notice& n) override;
    void timer(int id) override;

    program& state() { return p_; }
    const program& state() const { return p_; }
    // The as-run log of the plays since start(): its health, its months kept, the sequence.
    play_log& plays() { return plays_; }
    const play_log& plays() const { return plays_; }
    wsc& output() { return output_; }
    const wsc& output() const { return output_; }
    bool save_waiting() const { return save_retry_.armed(); }
    // The output did not open and its 5-second retry is armed.
    bool output_retrying() const { return output_retry_.armed(); }
    // The output is open but its device has gone; the back end tries to get it back.
    bool output_lost() const { return output_lost_; }
    // When the silence going on now (a lost output, one that does not open) began.
    std::optional<std::int64_t> silent_since() const { return silence_.since; }
    // The seconds the programme went unheard today (local time), up to the clock's now.
    std::int64_t silent_seconds_today() const;

private:
    void open_output();
    void retry_output();
    // The output closes on purpose (another device, the record dialog): no silence goes on.
    void close_output();
    void silence_begins();
    void silence_ends();
    bool try_save();

    program& p_;
    sound_devices& devices_;
    host& host_;
    save_function save_;
    session_listener listener_;
    std::optional<install_lock> lock_;
    bool held_elsewhere_ = false; // the last claim found another writer's hold
    wsc output_;
    host_timer output_retry_;
    host_timer reminder_;
    host_timer save_retry_;
    std::optional<std::int8_t> stored_output_; // while a device plays for this run only
    bool dirty_ = false;
    bool suspended_ = false;
    bool paused_ = false;
    bool save_failing_ = false;
    bool output_lost_ = false;
    silence_tally silence_;
    play_log plays_;
    // The output key last read from or written to the file beside the state; nothing until one
    // is known to be there.
    std::optional<std::string> remembered_output_;
};

} // namespace qorlum
