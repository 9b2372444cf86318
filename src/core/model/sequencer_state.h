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

// What one event step (or the playback start) did, for whoever watches the programme unfold.
struct sequencer_event {
    bool start = false;                               // playback start, not an event step
    sequencer_phase state = sequencer_phase::WAITING; // the state the step ran in
    sequencer_phase next_state = sequencer_phase::WAITING;
    std::int8_t current_message = 0;
    std::int8_t current_music = 0;
    std::int32_t countdown = 0; // as the step left it
    std::int32_t offset = 0;    // samples of the running buffer fill rendered before the step
};

// Called after every event step and after playback start; unset, it costs one test per step.
using sequencer_observer = void (*)(void* context, const sequencer_event& event);

struct sequencer_state {
    sequencer_phase state = sequencer_phase::WAITING;
    std::int32_t countdown = 0; // samples to render before the next event step
    std::int16_t repeats_left = 0;

    sequencer_observer observer = nullptr;
    void* observer_context = nullptr;
    std::int32_t fill_offset = 0; // where in the running buffer fill the next step runs
};

inline constexpr int fill_samples = 4096; // one output buffer
// Half of the music's dip (0.4 s): a pending message starts this long after the dip begins.
inline constexpr std::int32_t half_dip = 4410;

// The state's name as the tools print it.
const char* phase_name(sequencer_phase phase);

} // namespace qorlum
