#include "recording/capture_path.h"

namespace qorlum {

std::int8_t buffer_level(std::uint32_t power) {
    int level = silent_level;
    while (power >= 32) {
        level += 3;
        power >>= 1;
    }
    return static_cast<std::int8_t>(level + power_db[power]);
}

std::int8_t capture_buffer(capture_state& s,
                           std::span<std::int16_t, capture_buffer_samples> samples) {
    // The filter's state is a chain from sample to sample; the power is not, so it is summed
    // in a loop of its own that the compiler can vectorise.
    std::int32_t acc = s.hp_acc;
    for (std::int16_t& sample : samples) {
        // The output wraps in 16 bits.
        const auto y = static_cast<std::int16_t>(sample - (acc >> 3));
        sample = y;
        acc += y;
    }
    s.hp_acc = acc;
    std::uint32_t power = 0;
    for (const std::int16_t y : samples) {
        // y / 32 rounded, in 16 bits: for y from 32752 up it wraps to -1024, whose square is
        // that of 1024.
        const auto t = static_cast<std::int16_t>(static_cast<std::int16_t>(y + 16) >> 5);
        power += static_cast<std::uint32_t>(t * t);
    }
    const std::int8_t level = buffer_level(power);
    count_level(s.histogram, level);
    return level;
}

void count_level(level_histogram& h, std::int8_t level) {
    std::uint16_t& counter = h[static_cast<std::size_t>(level + level_bin_offset)];
    if (counter < level_count_limit) {
        ++counter;
    }
}

} // namespace qorlum
