// The capture path of a recording: every captured buffer of 2048 samples goes through a
// DC-blocking high-pass filter, is measured as one buffer level and counted in the level
// histogram. The filtered samples are what the temporary recording holds.
//
// The filter is y = s - (hp_acc >> 3), hp_acc += y, in 16 bits with wrap-around: a first-order
// high-pass (1 - z^-1) / (1 - 0.875 z^-1), no DC, -3 dB at about 207 Hz. Its state carries over
// from buffer to buffer within one recording. All of it is exact integer arithmetic, so a file
// fed through here gives the same bytes as the same samples captured live.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace qorlum {

inline constexpr int capture_buffer_samples = 2048;
inline constexpr int capture_buffer_bytes = 2 * capture_buffer_samples;

// The lowest buffer level (a silent buffer); the highest is +24 (a full-scale square wave).
inline constexpr std::int8_t silent_level = -70;

// Counter b holds the number of buffers whose level was b - 76; each stops at 32767.
inline constexpr int level_bins = 128;
inline constexpr int level_bin_offset = 76;
inline constexpr std::uint16_t level_count_limit = 32767;
using level_histogram = std::array<std::uint16_t, level_bins>;

// About 1 + 10 log10(i), for the power left after the halvings.
inline constexpr std::array<std::int8_t, 32> power_db = {0,  1,  4,  6,  7,  8,  9,  9,  10, 10, 11,
                                                         11, 12, 12, 12, 13, 13, 13, 13, 14, 14, 14,
                                                         14, 14, 15, 15, 15, 15, 15, 15, 16, 16};

// The level of a buffer whose sum of squared (sample / 32, rounded) is `power`: -70, plus 3 per
// halving while it is 32 or more, plus power_db of what remains.
std::int8_t buffer_level(std::uint32_t power);

// What a recording carries from one buffer to the next.
struct capture_state {
    std::int32_t hp_acc = 0;
    level_histogram histogram{};
};

// Filters one buffer in place, counts its level in the histogram and returns the level.
std::int8_t capture_buffer(capture_state& s,
                           std::span<std::int16_t, capture_buffer_samples> samples);

// Adds one buffer of level `level` to the histogram, unless its counter is full.
void count_level(level_histogram& h, std::int8_t level);

} // namespace qorlum
