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
    std::uint32_t power = 0;
    for (std::int16_t& sample : samples) {
        // Both the filter output and the rounded thirty-second wrap in 16 bits; for y from
        // 32752 up t wraps to -1024, whose square is that of 1024.
        const auto y = static_cast<std::int16_t>(sample - (s.hp_acc >> 3));
        sample = y;
        s.hp_acc += y;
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
