#include "recording/speech_gain.h"

#include "playback/level_table.h"

namespace qorlum {

namespace {

// The loudest counters down to `lowest` (inclusive) are added until the sum reaches `target`;
// `grow` adds half of the sum so far before each counter. Returns the index below the last
// counter added (127 when none was).
int search_down(const level_histogram& h, std::uint32_t target, int lowest, bool grow) {
    std::uint32_t sum = 0;
    int b = level_bins - 1;
    while (sum < target && b >= lowest) {
        sum += (grow ? sum / 2 : 0) + h[static_cast<std::size_t>(b)];
        --b;
    }
    return b;
}

} // namespace

speech_gain choose_speech_gain(const level_histogram& h) {
    std::uint32_t all = 0;
    for (std::uint16_t n : h) {
        all += n;
    }
    const int b1 = search_down(h, (all + 16) / 16, 13, false);
    std::uint32_t loud = 0;
    for (int b = b1 - 12; b < level_bins; ++b) {
        loud += h[static_cast<std::size_t>(b)];
    }
    const int b2 = search_down(h, (loud + 8) / 8, 21, true);
    return {static_cast<std::int8_t>(b2 - level_bin_offset),
            level_gain(static_cast<std::int8_t>(level_bin_offset - b2))};
}

} // namespace qorlum
