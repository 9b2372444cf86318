// The two players' state: the music player streams one looping music record with a fading
// gain, the voice player adds one message on top. Both start with no file.
#pragma once

#include "library/raw_file.h"

#include <array>
#include <cstdint>

namespace qorlum {

inline constexpr int render_chunk = 4096; // the most samples one render or add handles

struct music_player {
    raw_file file; // closed: silence
    std::int16_t gain = 0;
    std::int16_t target = 0;
    std::int16_t ramp = 0; // samples left in the current fade; <= 0: none
    std::int16_t level = 0;
    std::int16_t duck_level = 0;
    std::int32_t loop_start = 0;
    std::int32_t loop_end = 0;
    std::int32_t position = 0;
    std::int16_t slot = -1;
};

struct voice_player {
    std::int32_t remaining = 0;
    raw_file file; // closed: nothing to add
    std::int16_t slot = -1;
};

// Source bytes of one render, shared in turn by the music render and the voice add.
using scratch_buffer = std::array<std::int8_t, render_chunk>;

} // namespace qorlum
