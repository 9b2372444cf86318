// The one resampler: the samples a conversion makes (rate times length, the tail flushed at
// the end), a tone keeping its pitch at the new rate, and silence staying silence.
#include "resampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace qorlum::signal {
namespace {

constexpr double pi = 3.14159265358979323846;

struct conversion {
    const char* name;
    int from;
    int to;
    resampler_quality quality;
};

constexpr conversion kCases[] = {
    {"programme_to_phone", 11025, 8000, resampler_quality::medium},
    {"programme_to_wideband", 11025, 16000, resampler_quality::medium},
    {"cd_to_programme", 44100, 11025, resampler_quality::fastest},
    {"phone_to_programme", 8000, 11025, resampler_quality::fastest},
};

class resampler_conversion : public ::testing::TestWithParam<conversion> {};

std::vector<std::int16_t> tone(int rate, double hz, double seconds) {
    std::vector<std::int16_t> v(static_cast<std::size_t>(rate * seconds));
    for (std::size_t i = 0; i < v.size(); ++i) {
        v[i] = static_cast<std::int16_t>(
            std::lround(12000 * std::sin(2 * pi * hz * static_cast<double>(i) / rate)));
    }
    return v;
}

// Whole output of `in` fed in blocks of `block` samples, the tail flushed after the last.
std::vector<std::int16_t> converted(const conversion& c, const std::vector<std::int16_t>& in,
                                    std::size_t block) {
    std::string why;
    auto r = resampler::make(c.quality, static_cast<double>(c.to) / c.from, why);
    EXPECT_TRUE(r) << why;
    std::vector<std::int16_t> out;
    if (!r) {
        return out;
    }
    const std::span<const std::int16_t> all(in);
    const std::size_t room = static_cast<std::size_t>(block * r->ratio()) + 64;
    for (std::size_t at = 0; at < in.size(); at += block) {
        EXPECT_TRUE(r->convert(all.subspan(at, std::min(block, in.size() - at)), false, room, out));
    }
    EXPECT_TRUE(r->convert({}, true, room, out));
    return out;
}

TEST_P(resampler_conversion, makes_the_samples_of_the_new_rate) {
    const conversion& c = GetParam();
    const auto in = tone(c.from, 440.0, 2.0);
    const auto out = converted(c, in, 1000);
    const double expected = static_cast<double>(in.size()) * c.to / c.from;
    EXPECT_NEAR(static_cast<double>(out.size()), expected, 2.0);
}

TEST_P(resampler_conversion, keeps_the_pitch_of_a_tone) {
    const conversion& c = GetParam();
    const auto out = converted(c, tone(c.from, 440.0, 2.0), 777);
    // Rising zero crossings over the middle second: 440 of them at any rate.
    int crossings = 0;
    const auto begin = static_cast<std::size_t>(c.to / 2);
    for (std::size_t i = begin; i < begin + static_cast<std::size_t>(c.to) && i < out.size(); ++i) {
        crossings += out[i - 1] < 0 && out[i] >= 0 ? 1 : 0;
    }
    EXPECT_NEAR(crossings, 440, 1);
}

TEST_P(resampler_conversion, leaves_silence_silent) {
    const conversion& c = GetParam();
    const std::vector<std::int16_t> silence(static_cast<std::size_t>(c.from), 0);
    for (const std::int16_t s : converted(c, silence, 500)) {
        ASSERT_EQ(s, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(cases, resampler_conversion, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace qorlum::signal
