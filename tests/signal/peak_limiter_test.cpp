// The look-ahead limiter: every sound leaves with as many samples as it came with, one under
// the ceiling passes unchanged (only delayed), and one over it leaves under it, between
// samples too, however its peaks come.
#include "loudness_meter.h"
#include "peak_limiter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace qorlum::signal {
namespace {

// A linear amplitude where full scale is 1.0. The meter reads in decibels, so the checks pass it
// through to_db, giving about -1.94.
constexpr double ceiling = 0.8;

struct limiter_case {
    const char* name;
    std::size_t length;
    // Gives the input sample at an index. It must return the same value on each call, because the
    // tests call it again to compare the output with the input.
    std::function<float(std::size_t)> signal;
    bool over; // some of it is over the ceiling
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of the
// struct's raw bytes.
void PrintTo(const limiter_case& c, std::ostream* os) {
    *os << c.name;
}

float sine(std::size_t i, double hz, double amplitude) {
    return static_cast<float>(amplitude * std::sin(2 * 3.14159265358979 * hz * i / 11025.0));
}

const limiter_case kCases[] = {
    {"empty", 0, [](std::size_t) { return 0.0f; }, false},
    {"one_sample", 1, [](std::size_t) { return 0.5f; }, false},
    {"shorter_than_the_delay", 40, [](std::size_t i) { return sine(i, 440, 0.7); }, false},
    {"quiet_sine", 20000, [](std::size_t i) { return sine(i, 440, 0.7); }, false},
    {"loud_sine", 20000, [](std::size_t i) { return sine(i, 440, 1.0); }, true},
    // Near a quarter of the rate the samples miss the crests: the peak lies between them.
    {"peaks_between_samples", 20000,
     [](std::size_t i) { return sine(i + 1, 2600, 0.78) + sine(i, 2601, 0.2); }, true},
    {"lone_clicks", 20000, [](std::size_t i) { return i % 4000 == 17 ? 1.0f : 0.0f; }, true},
    {"click_in_the_first_sample", 500, [](std::size_t i) { return i == 0 ? -1.0f : 0.0f; }, true},
    {"click_in_the_last_sample", 500, [](std::size_t i) { return i == 499 ? 1.0f : 0.0f; }, true},
};

class peak_limiter_cases : public testing::TestWithParam<limiter_case> {};

// The limiter comes from the caller, who can read its counters afterwards. It should be fresh,
// since the result is compared with this one signal.
std::vector<float> limited(const limiter_case& c, peak_limiter& limiter, std::size_t block) {
    std::vector<float> in(c.length), out, part;
    for (std::size_t i = 0; i < c.length; ++i) {
        in[i] = c.signal(i);
    }
    // The last block may be short: 20000 samples in blocks of 4096 end with one of 3616. An empty
    // input skips the loop and goes straight to the flush.
    for (std::size_t at = 0; at < in.size(); at += block) {
        limiter.process(std::span(in).subspan(at, std::min(block, in.size() - at)), part);
        out.insert(out.end(), part.begin(), part.end());
        part.clear();
    }
    // Brings out the samples still held back for the look-ahead; without it the output would be
    // shorter than the input.
    limiter.flush(part);
    out.insert(out.end(), part.begin(), part.end());
    return out;
}

TEST_P(peak_limiter_cases, same_length_and_under_the_ceiling) {
    const limiter_case& c = GetParam();
    peak_limiter limiter(ceiling);
    const std::vector<float> out = limited(c, limiter, 1000);
    ASSERT_EQ(out.size(), c.length);
    loudness_meter meter;
    meter.add(out);
    const loudness l = meter.result();
    EXPECT_LE(l.sample_peak, to_db(ceiling) + 1e-6);
    // The peak between samples is an estimate, so it gets 0.1 dB of room, about 0.809 in
    // amplitude.
    EXPECT_LE(l.true_peak, to_db(ceiling) + 0.1);
    if (!c.over) {
        // Exact equality at the same index: the gain must be exactly 1, and the delay must not
        // show as leading samples.
        for (std::size_t i = 0; i < c.length; ++i) {
            ASSERT_EQ(out[i], c.signal(i)) << "sample " << i;
        }
        EXPECT_EQ(limiter.limited_samples(), 0u);
    } else {
        EXPECT_GT(limiter.limited_samples(), 0u);
        EXPECT_LT(limiter.deepest_gain(), 1.0);
    }
}

TEST_P(peak_limiter_cases, blocks_do_not_change_the_result) {
    const limiter_case& c = GetParam();
    peak_limiter by_sample(ceiling), by_block(ceiling);
    EXPECT_EQ(limited(c, by_sample, 1), limited(c, by_block, 4096));
}

INSTANTIATE_TEST_SUITE_P(cases, peak_limiter_cases, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace qorlum::signal
