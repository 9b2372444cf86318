// The loudness meter against BS.1770 itself: a steady tone at the pack's rate reads what the
// standard's 48 kHz K-weighting filters give for it (-0.691 + 10 log10 of the weighted mean
// square), across the band the shelf lifts, so that the 48 kHz copy adds nothing and loses
// nothing there; and silence reads as unmeasured.
#include "loudness_meter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstddef>
#include <vector>

namespace qorlum::signal {
namespace {

constexpr double pi = 3.14159265358979323846;

// |K(f)|^2 of the standard's two 48 kHz stages (the shelf and the high-pass), as published.
double k_weighting_power(double hz) {
    using c = std::complex<double>;
    const c z = std::polar(1.0, -2.0 * pi * hz / 48000.0);
    const c shelf = (1.53512485958697 - 2.69169618940638 * z + 1.19839281085285 * z * z) /
                    (1.0 - 1.69065929318241 * z + 0.73248077421585 * z * z);
    const c high_pass =
        (1.0 - 2.0 * z + z * z) / (1.0 - 1.99004745483398 * z + 0.99007225036621 * z * z);
    return std::norm(shelf * high_pass);
}

struct tone_case {
    const char* name;
    double hz;
    double amplitude;
};

constexpr tone_case kCases[] = {
    {"bass_100", 100, 0.5},   {"speech_997", 997, 0.25}, {"shelf_2k", 2000, 0.3},
    {"bright_4k", 4000, 0.3}, {"top_4k5", 4500, 0.1},
};

class meter_tone : public ::testing::TestWithParam<tone_case> {};

TEST_P(meter_tone, reads_what_the_standard_gives) {
    const tone_case& c = GetParam();
    std::vector<float> tone(11025 * 10);
    for (std::size_t n = 0; n < tone.size(); ++n) {
        tone[n] = static_cast<float>(c.amplitude *
                                     std::sin(2.0 * pi * c.hz * static_cast<double>(n) / 11025));
    }
    loudness_meter m;
    for (std::size_t at = 0; at < tone.size(); at += 4096) {
        m.add(std::span(tone).subspan(at, std::min<std::size_t>(4096, tone.size() - at)));
    }
    const loudness r = m.result();
    const double expected =
        -0.691 + 10.0 * std::log10(c.amplitude * c.amplitude / 2 * k_weighting_power(c.hz));
    EXPECT_NEAR(r.integrated, expected, 0.05) << c.hz << " Hz";
    EXPECT_NEAR(r.range, 0.0, 0.1);
}

INSTANTIATE_TEST_SUITE_P(tones, meter_tone, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(loudness_meter, leaves_silence_unmeasured) {
    const std::vector<float> silence(11025 * 3, 0.0f);
    loudness_meter m;
    m.add(silence);
    const loudness r = m.result();
    EXPECT_FALSE(r.measured());
    EXPECT_EQ(r.sample_peak, -HUGE_VAL);
}

} // namespace
} // namespace qorlum::signal
