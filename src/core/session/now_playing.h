// What the programme plays now, read from the players and the sequencer, and the texts a
// desktop shows of it: the status in the panel (several lines) and the window title (brief).
//
// Plain values over a program: nothing here changes the programme or reads the system clock;
// the clock snapshot the last idle refill took is "now".
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace qorlum {

struct program;

struct now_playing {
    bool music = false;  // a music is open in the music player (it may be fading)
    std::string message; // the message being spoken; empty: none
    std::string next;    // the message the sequencer has chosen to come next; empty: none
    // Samples of programme until `next` starts, where the sequencer already knows it (it does
    // not while the next background music is still to be chosen).
    std::optional<std::int32_t> next_in;
};

// What can be wrong while the programme plays on.
struct player_trouble {
    bool output_retrying = false; // the sound output does not open and is tried again
    bool output_lost = false;     // the open output's device went away; it is tried again
    bool save_failing = false;    // the last save failed; it is tried again
    bool pack_out_of_date = false;
    bool log_failing = false; // the as-run log cannot be written; it is tried again

    bool any() const {
        return output_retrying || output_lost || save_failing || pack_out_of_date || log_failing;
    }
};

// A message without a name is called "unnamed message"; music entries carry no names, so a music is
// always "music".
now_playing now_playing_of(const program& p);

// No message and no background music holds audio: the programme is silence until a pack or a
// recording brings some.
bool nothing_to_play(const program& p);

// The pack is out of date once its reminder's due time has passed, and stays so after the
// reminder was shown (which moves the due time on) until a pack brings another due time:
// `reminded_due` is the due time as it stood right after the reminder was shown.
bool pack_out_of_date(const program& p, std::optional<std::int32_t> reminded_due);

// A countdown of programme samples in words, rounded up to whole seconds: "in 1 second",
// "in 2 minutes 5 seconds", "in 3 hours 20 minutes"; "now" for none.
std::string countdown_words(std::int32_t samples);

// The status: what plays ("Playing: music and Welcome"), what comes next and when ("Next:
// Opening hours, in 12 seconds"), then one line per trouble.
std::string status_text(const now_playing& n, const player_trouble& t);
// The same in brief, for a title: the message spoken, else "music", else empty.
std::string brief_status(const now_playing& n);

} // namespace qorlum
