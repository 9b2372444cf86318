// 8-bit conversion with dither: the same input always gives the same bytes; detail under one
// step survives on average where plain rounding loses it; and the noise shaping leaves less
// noise under 3.4 kHz than flat dither does (the band a telephone line carries). Silence stays
// silent: digital silence and quiet runs of the hold or longer become zeros, while a fade and
// a low note keep their dither (the error stays noise, not harmonics of the tone).
#include "audio_input.h"
#include "dither_quantizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <span>
#include <string>
#include <vector>

namespace qorlum::signal {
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

// Without the silence gate unless `hold` is given: the dither itself.
std::vector<std::int8_t> quantized(const std::vector<float>& x, bool shaped, std::size_t hold = 0) {
    dither_quantizer q(shaped, hold);
    std::vector<std::int8_t> out;
    q.process(x, out);
    q.flush(out);
    return out;
}

// A tone at `hz` whose peaks fall linearly from `from` to `to` steps over n samples.
std::vector<float> fading_tone(std::size_t n, double hz, double from, double to) {
    std::vector<float> x(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double done = static_cast<double>(i) / static_cast<double>(n);
        x[i] = static_cast<float>((from + (to - from) * done) / 128.0 *
                                  std::sin(2 * pi * hz * static_cast<double>(i) / 11025.0));
    }
    return x;
}

// The error's power in DFT bin k of the whole of x (n samples).
double error_bin_power(const std::vector<float>& x, const std::vector<std::int8_t>& y,
                       std::size_t k) {
    const std::size_t n = x.size();
    double re = 0, im = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double e = y[i] - static_cast<double>(x[i]) * 128.0;
        const double w = 2 * pi * static_cast<double>(k * i % n) / static_cast<double>(n);
        re += e * std::cos(w);
        im -= e * std::sin(w);
    }
    return re * re + im * im;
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

TEST(dither_quantizer, silence_around_a_tone_is_stored_as_zeros) {
    // 2 s of digital silence, 3 s of tone, 2 s of silence, given in odd blocks.
    std::vector<float> x(7 * 11025, 0.0f);
    for (std::size_t i = 2 * 11025; i < 5 * 11025; ++i) {
        x[i] = static_cast<float>(0.3 * std::sin(2 * pi * 440 * static_cast<double>(i) / 11025));
    }
    dither_quantizer q(true);
    std::vector<std::int8_t> y;
    for (std::size_t at = 0; at < x.size(); at += 777) {
        q.process(std::span(x).subspan(at, std::min<std::size_t>(777, x.size() - at)), y);
    }
    q.flush(y);
    ASSERT_EQ(y.size(), x.size());
    auto non_zero = [&](std::size_t from, std::size_t to) {
        return std::count_if(y.begin() + static_cast<long>(from), y.begin() + static_cast<long>(to),
                             [](std::int8_t v) { return v != 0; });
    };
    EXPECT_EQ(non_zero(0, 2 * 11025), 0);
    EXPECT_EQ(non_zero(5 * 11025, 7 * 11025), 0);
    EXPECT_GT(non_zero(2 * 11025, 5 * 11025), 3 * 11025 * 9 / 10);
    // The same in one block: the blocks do not change the bytes.
    EXPECT_EQ(quantized(x, true, default_silence_hold), y);
}

struct quiet_case {
    const char* name;
    float level;     // steps of 8 bits, a constant level
    std::size_t run; // samples of it, between loud stretches
    bool silent;     // stored as zeros
};

// The hold is 50 ms: 551 samples at 11025 per second (551.25, a part sample short of it
// counts as the hold). Runs under half a step become zeros once they last it; shorter ones,
// and anything at half a step or more, are dithered. Digital silence is zero at any length.
// The figures are written out so that a hold of another length cannot pass.
constexpr quiet_case kQuietCases[] = {
    {"quiet_run_of_50_ms", 0.3f, 551, true},
    {"quiet_run_of_500_ms", 0.45f, 5513, true},
    {"quiet_run_a_sample_short_of_50_ms", 0.3f, 550, false},
    {"quiet_run_of_25_ms", 0.3f, 276, false},
    {"quiet_run_of_5_ms", 0.3f, 55, false},
    {"half_a_step_is_not_quiet", 0.5f, 5513, false},
    {"short_digital_silence", 0.0f, 20, true},
};

class dither_quiet_runs : public testing::TestWithParam<quiet_case> {};

// As the pack builder makes it: the quantizer with its own hold.
std::vector<std::int8_t> gated(const std::vector<float>& x) {
    dither_quantizer q(true);
    std::vector<std::int8_t> out;
    q.process(x, out);
    q.flush(out);
    return out;
}

TEST_P(dither_quiet_runs, become_silence_only_when_long_enough) {
    const quiet_case& c = GetParam();
    const std::vector<float> loud(300, 10.0f / 128.0f);
    std::vector<float> x = loud;
    x.insert(x.end(), c.run, c.level / 128.0f);
    x.insert(x.end(), loud.begin(), loud.end());
    const auto y = gated(x);
    ASSERT_EQ(y.size(), x.size());
    const auto zeros = std::count(y.begin() + 300, y.begin() + 300 + static_cast<long>(c.run), 0);
    if (c.silent) {
        EXPECT_EQ(zeros, static_cast<long>(c.run));
    } else {
        // Dither of a level under a step gives zeros now and then, but not all the way.
        EXPECT_LT(zeros, static_cast<long>(c.run) * 9 / 10);
    }
}

INSTANTIATE_TEST_SUITE_P(levels, dither_quiet_runs, testing::ValuesIn(kQuietCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(dither_quantizer, a_low_tone_keeps_its_dither_through_its_zero_crossings) {
    // 30 Hz with peaks of 0.7 steps for 2 s: around each zero crossing it stays under half a
    // step for 2 asin(0.5 / 0.7) / (2 pi 30) s = 8.4 ms (93 samples), far shorter than the
    // hold. Dithered, those stretches give zeros only in short runs; a hold shorter than them
    // would store runs of 40 zeros and more at every crossing.
    const auto x = fading_tone(2 * 11025, 30.0, 0.7, 0.7);
    const auto y = gated(x);
    ASSERT_EQ(y.size(), x.size());
    std::size_t run = 0, longest = 0;
    for (const std::int8_t v : y) {
        run = v == 0 ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    EXPECT_LT(longest, 40u);
}

TEST(dither_quantizer, a_fade_keeps_its_dither_not_harmonics_of_the_tone) {
    // 100 Hz from 3 steps down to 0.6 over 1.5 s: its zero crossings dip under half a step
    // again and again; a gate that cut them would leave the tone's odd harmonics in the error.
    constexpr std::size_t n = 16538; // 1.5 s; bin k is k * 11025 / n Hz
    const auto x = fading_tone(n, 100.0, 3.0, 0.6);
    const auto y = quantized(x, true, default_silence_hold);
    ASSERT_EQ(y.size(), n);
    // Noise-like: the error at the harmonics 100..900 Hz is no stronger than beside them.
    double at_harmonics = 0, beside = 0;
    for (int h = 1; h <= 9; h += 2) {
        const auto k = static_cast<std::size_t>(std::lround(h * 100.0 * n / 11025.0));
        at_harmonics += error_bin_power(x, y, k);
        beside += (error_bin_power(x, y, k - 7) + error_bin_power(x, y, k + 7)) / 2;
    }
    EXPECT_LT(at_harmonics, 3 * beside);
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
} // namespace qorlum::signal
