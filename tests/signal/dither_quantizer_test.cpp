// 8-bit conversion with dither: the same input always gives the same bytes; detail under one
// step survives on average where plain rounding loses it; and the noise shaping leaves less
// noise under 3.4 kHz than flat dither does (the band a telephone line carries).
#include "audio_input.h"
#include "dither_quantizer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

namespace qorlum::tool {
namespace {

constexpr double pi = 3.14159265358979323846;

std::vector<float> speech_like(std::size_t n) {
    std::vector<float> x(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / 11025.0;
        x[i] = static_cast<float>(0.3 * std::sin(2 * pi * 180 * t) * std::sin(2 * pi * 3 * t) +
                                  0.1 * std::sin(2 * pi * 1230 * t));
    }
    return x;
}

std::vector<std::int8_t> quantized(const std::vector<float>& x, bool shaped) {
    dither_quantizer q(shaped);
    std::vector<std::int8_t> out;
    q.process(x, out);
    return out;
}

// Power of what the conversion added, in the band from 0 to `top` Hz, by a plain DFT.
double error_power_under(const std::vector<float>& x, const std::vector<std::int8_t>& y,
                         double top) {
    constexpr std::size_t n = 512;
    double power = 0;
    for (std::size_t start = 0; start + n <= x.size(); start += n) {
        for (std::size_t k = 0; k * 11025.0 / n < top; ++k) {
            double re = 0, im = 0;
            for (std::size_t i = 0; i < n; ++i) {
                const double e = y[start + i] - static_cast<double>(x[start + i]) * 128.0;
                re += e * std::cos(2 * pi * static_cast<double>(k * i) / n);
                im -= e * std::sin(2 * pi * static_cast<double>(k * i) / n);
            }
            power += re * re + im * im;
        }
    }
    return power;
}

TEST(dither_quantizer, the_same_input_gives_the_same_bytes) {
    const auto x = speech_like(20000);
    EXPECT_EQ(quantized(x, true), quantized(x, true));
    EXPECT_EQ(quantized(x, false), quantized(x, false));
}

TEST(dither_quantizer, detail_under_one_step_survives_on_average) {
    // A level of 0.3 of a step: plain rounding makes it silence.
    const std::vector<float> x(20000, 0.3f / 128.0f);
    for (bool shaped : {false, true}) {
        const auto y = quantized(x, shaped);
        const double mean =
            std::accumulate(y.begin(), y.end(), 0.0) / static_cast<double>(y.size());
        EXPECT_NEAR(mean, 0.3, 0.03) << (shaped ? "shaped" : "flat");
    }
    EXPECT_EQ(plain_8bit(x[0]), 0);
}

TEST(dither_quantizer, shaping_lowers_the_noise_under_3400_hz) {
    const auto x = speech_like(512 * 12);
    const double flat = error_power_under(x, quantized(x, false), 3400);
    const double shaped = error_power_under(x, quantized(x, true), 3400);
    // The shaper is designed for 3.2 dB less; 2 dB leaves room for the random noise.
    EXPECT_LT(10 * std::log10(shaped / flat), -2.0);
}

TEST(dither_quantizer, saturates_instead_of_wrapping) {
    const std::vector<float> x{1.5f, -1.5f, 0.999f, -1.0f};
    const auto y = quantized(x, true);
    EXPECT_EQ(y[0], 127);
    EXPECT_EQ(y[1], -128);
    EXPECT_GE(y[2], 125);
    EXPECT_LE(y[3], -126);
}

} // namespace
} // namespace qorlum::tool
