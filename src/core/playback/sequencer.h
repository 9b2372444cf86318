// The playback sequencer: a state machine driven by a sample countdown that turns the
// scheduler's decisions into a continuous programme, and the buffer fill that renders it.
#pragma once

#include "model/sequencer_state.h"

#include <cstdint>
#include <span>

namespace qorlum {

struct program;

// Chooses the first background music and the first message; run once after the state loads.
void playback_start(program& p);

// One event: changes the players and sets the next countdown.
void event_step(program& p);

// Renders the next 4096 samples of the programme, running event steps at exact positions.
void buffer_fill(program& p, std::span<std::int16_t, fill_samples> out);

} // namespace qorlum
