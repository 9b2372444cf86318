// The speech gain of a recording: the one fixed gain that brings its speech to the set
// loudness, chosen from the level histogram of its capture buffers.
//
// The search first finds the level that the loudest sixteenth of the buffers reaches, then,
// among the buffers no more than 12 levels below it, the level where the counters (each
// counted with half again of all the louder ones) pass an eighth of them. That level is the
// speech level; the gain is the level table's entry for its distance from 0.
#pragma once

#include "recording/capture_path.h"

#include <cstdint>

namespace qorlum {

struct speech_gain {
    std::int8_t level = 0; // -56..+51 on the buffer-level scale
    std::int16_t gain = 0; // 1024 = 0 dB; 32767 (about +30 dB) at the lowest level
};

speech_gain choose_speech_gain(const level_histogram& h);

} // namespace qorlum
