// The capture path: buffer levels from the summed power, the high-pass filter's exact samples
// (its state carried across buffers, its 16-bit wrap), the histogram and its cap, and the
// speech gain chosen from a histogram.
#include "recording/capture_path.h"
#include "recording/speech_gain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

namespace qorlum {
namespace {

using buffer = std::array<std::int16_t, capture_buffer_samples>;

TEST(buffer_level_test, power_to_level) {
    struct level_case {
        std::uint32_t power;
        int level;
    };
    constexpr level_case kCases[] = {
        {0, -70},  {1, -69},       {2, -66},         {31, -54},       {32, -54},         {33, -54},
        {64, -51}, {1u << 20, -9}, {24u << 15, -10}, {30u << 15, -9}, {0x80000000u, 24},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(buffer_level(c.power), c.level) << "power " << c.power;
    }
}

struct filter_case {
    const char* name;
    std::int32_t hp_acc;             // the state before the buffer
    std::vector<std::int16_t> input; // the buffer's first samples; the rest hold `rest`
    std::int16_t rest;
    std::vector<std::int16_t> expected; // the filtered first samples
    int level;
};

class capture_filter_test : public testing::TestWithParam<filter_case> {};

TEST_P(capture_filter_test, filtered_samples_and_level) {
    const auto& c = GetParam();
    buffer b;
    b.fill(c.rest);
    std::copy(c.input.begin(), c.input.end(), b.begin());
    capture_state s;
    s.hp_acc = c.hp_acc;
    const std::int8_t level = capture_buffer(s, b);
    EXPECT_TRUE(std::equal(c.expected.begin(), c.expected.end(), b.begin()));
    EXPECT_EQ(level, c.level);
    EXPECT_EQ(s.histogram[static_cast<std::size_t>(c.level + level_bin_offset)], 1);
}

INSTANTIATE_TEST_SUITE_P(
    cases, capture_filter_test,
    testing::Values(filter_case{"silence", 0, {}, 0, {0, 0, 0, 0}, -70},
                    // A step decays by an eighth of the accumulated output per sample.
                    filter_case{
                        "step", 0, {8000, 8000, 8000, 8000}, 0, {8000, 7000, 6125, 5360}, -16},
                    // The output wraps in 16 bits rather than saturating.
                    filter_case{"wrap", -8, {32767}, 0, {-32768}, -9},
                    // For y = 32752 the rounded thirty-second wraps to -1024; the square is the
                    // same as for 1024, and the samples after it (at the filter's eighth) stay 0.
                    filter_case{"rounding_wrap", 0, {32752}, 4094, {32752, 0, 0}, -9}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(capture_filter_test, state_carries_over_and_blocks_dc) {
    // A constant input split into buffers gives the same samples as one long run, and the
    // filter takes its DC away.
    capture_state s;
    std::vector<std::int16_t> out;
    for (int k = 0; k < 4; ++k) {
        buffer b;
        b.fill(12000);
        capture_buffer(s, b);
        out.insert(out.end(), b.begin(), b.end());
    }
    std::int32_t acc = 0;
    for (std::int16_t y : out) {
        EXPECT_EQ(y, static_cast<std::int16_t>(12000 - (acc >> 3)));
        acc += y;
    }
    EXPECT_LE(std::abs(out.back()), 8);
    EXPECT_EQ(s.histogram[6], 3); // all but the first buffer are silent after the filter
}

TEST(level_histogram_test, counter_stops_at_32767) {
    level_histogram h{};
    h[50] = 32766;
    count_level(h, static_cast<std::int8_t>(50 - level_bin_offset));
    EXPECT_EQ(h[50], 32767);
    count_level(h, static_cast<std::int8_t>(50 - level_bin_offset));
    EXPECT_EQ(h[50], 32767);
    count_level(h, silent_level);
    EXPECT_EQ(h[6], 1);
}

struct gain_case {
    const char* name;
    std::vector<std::pair<int, std::uint16_t>> counts; // level, buffers
    int level;
    int gain;
};

class speech_gain_test : public testing::TestWithParam<gain_case> {};

TEST_P(speech_gain_test, level_and_gain) {
    const auto& c = GetParam();
    level_histogram h{};
    for (auto [level, n] : c.counts) {
        h[static_cast<std::size_t>(level + level_bin_offset)] = n;
    }
    const speech_gain g = choose_speech_gain(h);
    EXPECT_EQ(g.level, c.level);
    EXPECT_EQ(g.gain, c.gain);
}

INSTANTIATE_TEST_SUITE_P(
    cases, speech_gain_test,
    testing::Values(
        gain_case{"hundred_at_minus_ten", {{-10, 100}}, -11, 3636},
        gain_case{"empty", {}, -56, 32767},
        gain_case{"very_quiet", {{-60, 500}, {-58, 20}}, -56, 32767},
        gain_case{"unity", {{1, 100}}, 0, 1024},
        // Speech at -10 with long pauses of near silence: the pauses do not pull it down.
        gain_case{"speech_and_pauses", {{-70, 300}, {-62, 200}, {-10, 100}, {-8, 5}}, -11, 3636},
        // A few louder buffers above the speech raise the level they find.
        gain_case{"louder_peaks", {{-10, 100}, {-8, 20}}, -9, 2888},
        // A loud recording near full scale gets a gain below unity.
        gain_case{"loud", {{20, 80}, {22, 40}, {24, 5}}, 21, 91},
        // Counters at their cap sum without overflow.
        gain_case{"full_counters", {{-20, 32767}, {-19, 32767}, {-18, 32767}}, -19, 9140}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace qorlum
