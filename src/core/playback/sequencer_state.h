// The playback sequencer's state machine: which event comes next and how many samples away.
#pragma once

#include <cstdint>

namespace qorlum {

enum class sequencer_phase : std::uint8_t {
    WAITING,      // music plays, no message pending
    MUSIC,        // music plays, a message is pending
    DUCKING,      // music dips, the message starts next
    MESSAGE,      // a message is being spoken
    NEXT_MUSIC,   // the music has faded out; the next background music starts
    LINKED_MUSIC, // the music has faded out; the pending message's linked music starts
    NO_MUSIC,     // the music has faded out; the message plays without music
};

struct sequencer_state {
    sequencer_phase state = sequencer_phase::WAITING;
    std::int32_t countdown = 0; // samples to render before the next event step
    std::int16_t repeats_left = 0;
};

inline constexpr int fill_samples = 4096; // one output buffer

} // namespace qorlum
