// The loudness meter's 11025 -> 48000 Hz interpolator: its response against the ideal (flat
// passband, images rejected) from its coefficients and from a tone through it, its length and
// its delay.
#include "measure_interpolator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <vector>

namespace qorlum::signal {
namespace {

constexpr double pi = 3.14159265358979323846;

struct band_case {
    const char* name;
    double hz;
    double min_db; // the response at hz lies within [min_db, max_db]
    double max_db;
};

// The passband the K-weighting lifts most and the images of it (11025 - f, 11025 + f, ...).
constexpr band_case kCases[] = {
    {"low_100", 100, -0.02, 0.02},      {"speech_1k", 1000, -0.02, 0.02},
    {"presence_3k", 3000, -0.02, 0.02}, {"shelf_4k", 4000, -0.02, 0.02},
    {"top_4k5", 4500, -0.05, 0.05},     {"edge_5k", 5000, -3.0, 0.05},
    {"image_of_5k", 6025, -400, -45},   {"image_of_4k", 7025, -400, -45},
    {"image_of_1k", 10025, -400, -45},  {"image_of_1k_up", 12025, -400, -45},
    {"image_of_100", 22150, -400, -45},
};

class interpolator_band : public ::testing::TestWithParam<band_case> {};

TEST_P(interpolator_band, response_from_coefficients) {
    const band_case& c = GetParam();
    const measure_interpolator m;
    const double db = 20.0 * std::log10(m.response(c.hz));
    EXPECT_GE(db, c.min_db) << c.hz << " Hz";
    EXPECT_LE(db, c.max_db) << c.hz << " Hz";
}

INSTANTIATE_TEST_SUITE_P(bands, interpolator_band, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Amplitude of `hz` in `x` at `rate` (a single-bin DFT over the whole buffer).
double amplitude(const std::vector<float>& x, double hz, double rate) {
    double re = 0;
    double im = 0;
    for (std::size_t n = 0; n < x.size(); ++n) {
        const double a = 2.0 * pi * hz * static_cast<double>(n) / rate;
        re += x[n] * std::cos(a);
        im -= x[n] * std::sin(a);
    }
    return 2.0 * std::hypot(re, im) / static_cast<double>(x.size());
}

struct tone_case {
    const char* name;
    double hz;
};

constexpr tone_case kTones[] = {{"t_1k", 1000}, {"t_4k", 4000}, {"t_4k5", 4410}};

class interpolator_tone : public ::testing::TestWithParam<tone_case> {};

// A tone fed in uneven blocks comes out at its amplitude and its image stays under -45 dB.
TEST_P(interpolator_tone, keeps_the_tone_and_rejects_its_image) {
    const double hz = GetParam().hz;
    measure_interpolator m;
    std::vector<float> in(11025);
    for (std::size_t n = 0; n < in.size(); ++n) {
        in[n] = static_cast<float>(0.5 * std::sin(2.0 * pi * hz * static_cast<double>(n) / 11025));
    }
    std::vector<float> out;
    std::size_t at = 0;
    for (std::size_t block = 1; at < in.size(); block = block * 3 + 1) {
        const std::size_t n = std::min(block, in.size() - at);
        m.add(std::span(in).subspan(at, n), out);
        at += n;
    }
    m.finish(out);
    ASSERT_EQ(out.size(), 48000u);
    // Leave out the edges, where the silence around the sound is in the window.
    const std::vector<float> mid(out.begin() + 4800, out.begin() + 43200);
    EXPECT_NEAR(amplitude(mid, hz, 48000), 0.5, 0.5 * 0.005);
    EXPECT_LT(amplitude(mid, 11025 - hz, 48000), 0.5 * std::pow(10.0, -45.0 / 20));
}

INSTANTIATE_TEST_SUITE_P(tones, interpolator_tone, ::testing::ValuesIn(kTones),
                         [](const auto& info) { return std::string(info.param.name); });

struct length_case {
    std::size_t in;
    std::size_t out; // ceil(in * 640 / 147)
};

constexpr length_case kLengths[] = {{0, 0},     {1, 5},         {147, 640},
                                    {148, 645}, {11025, 48000}, {11026, 48005}};

TEST(measure_interpolator, gives_rate_times_length) {
    for (const length_case& c : kLengths) {
        measure_interpolator m;
        std::vector<float> in(c.in, 0.25f);
        std::vector<float> out;
        m.add(in, out);
        m.finish(out);
        EXPECT_EQ(out.size(), c.out) << c.in << " input samples";
        m.add(in, out); // nothing after the end
        EXPECT_EQ(out.size(), c.out);
    }
}

// An impulse at input sample i peaks at the output nearest i * 640 / 147, and where that time is
// an output's own the response falls alike on both sides of it: the filter is centred.
TEST(measure_interpolator, has_no_delay) {
    for (std::size_t i : {0u, 147u, 1000u, 1470u}) {
        measure_interpolator m;
        std::vector<float> in(2000, 0.0f);
        in[i] = 1.0f;
        std::vector<float> out;
        m.add(in, out);
        m.finish(out);
        std::size_t peak = 0;
        for (std::size_t n = 0; n < out.size(); ++n) {
            if (std::fabs(out[n]) > std::fabs(out[peak])) {
                peak = n;
            }
        }
        EXPECT_EQ(peak, (i * 640 + 73) / 147) << "impulse at " << i;
        if (i % 147 == 0 && i > 0) {
            for (std::size_t d : {1u, 5u, 40u}) {
                EXPECT_NEAR(out[peak - d], out[peak + d], 1e-5) << "impulse at " << i;
            }
        }
    }
}

TEST(measure_interpolator, refuses_a_tap_count_it_cannot_run) {
    EXPECT_THROW(measure_interpolator(6), std::invalid_argument);
    EXPECT_THROW(measure_interpolator(18), std::invalid_argument);
    EXPECT_EQ(measure_interpolator(16).taps(), 16);
}

} // namespace
} // namespace qorlum::signal
