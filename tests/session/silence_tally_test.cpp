// The day's silence: silences added up, one going on counted to now, a day's count dropped at
// the next local midnight and a silence over midnight counted from it; and the local midnight
// itself in time zones with and without daylight time.
#include "session/silence_tally.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <vector>

namespace qorlum {

namespace {

constexpr std::int64_t day0 = 1'700'006'400; // a midnight, UTC
constexpr std::int64_t day1 = day0 + 86400;

// One step: a silence begins (+1), ends (-1), or the count is read (0) at `at` of day `midnight`.
struct step {
    int what;
    std::int64_t at;
    std::int64_t midnight;
    std::int64_t expected = 0; // for a read
};

struct tally_case {
    const char* name;
    std::vector<step> steps;
};

const tally_case kCases[] = {
    {"nothing_is_silent_before_a_silence", {{0, day0 + 10, day0, 0}}},
    {"a_silence_going_on_counts_to_now",
     {{1, day0 + 100, day0}, {0, day0 + 100, day0, 0}, {0, day0 + 112, day0, 12}}},
    {"silences_add_up",
     {{1, day0 + 100, day0},
      {-1, day0 + 110, day0},
      {0, day0 + 500, day0, 10},
      {1, day0 + 600, day0},
      {-1, day0 + 605, day0},
      {0, day0 + 900, day0, 15}}},
    {"a_second_begin_keeps_the_first_start",
     {{1, day0 + 100, day0}, {1, day0 + 150, day0}, {0, day0 + 200, day0, 100}}},
    {"an_end_without_a_silence_changes_nothing",
     {{-1, day0 + 100, day0}, {0, day0 + 200, day0, 0}}},
    {"yesterdays_silence_is_dropped_at_midnight",
     {{1, day0 + 100, day0}, {-1, day0 + 160, day0}, {0, day1 + 5, day1, 0}}},
    {"a_silence_over_midnight_counts_from_midnight",
     {{1, day1 - 30, day0}, {0, day1 - 1, day0, 29}, {0, day1 + 40, day1, 40}}},
    {"a_silence_ended_after_midnight_leaves_the_new_days_part",
     {{1, day1 - 30, day0}, {-1, day1 + 20, day1}, {0, day1 + 300, day1, 20}}},
    {"a_clock_set_back_counts_nothing_less", {{1, day0 + 100, day0}, {0, day0 + 50, day0, 0}}},
};

class silence_tally_cases : public testing::TestWithParam<tally_case> {};

TEST_P(silence_tally_cases, counts) {
    silence_tally t;
    for (std::size_t i = 0; i < GetParam().steps.size(); ++i) {
        const step& s = GetParam().steps[i];
        if (s.what > 0) {
            t.begin(s.at, s.midnight);
        } else if (s.what < 0) {
            t.end(s.at, s.midnight);
        } else {
            EXPECT_EQ(t.today(s.at, s.midnight), s.expected) << "step " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(silence_tally, silence_tally_cases, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct midnight_case {
    const char* name;
    const char* tz;
    std::int64_t t;
    std::int64_t midnight;
};

// POSIX rules, so no zone files are needed.
const midnight_case kMidnights[] = {
    {"utc_morning", "UTC0", day0 + 36000, day0},
    {"utc_at_midnight", "UTC0", day0, day0},
    {"utc_last_second", "UTC0", day1 - 1, day0},
    {"east_of_utc", "CET-1", day0 + 3600 * 23 + 30, day1 - 3600},
    {"west_of_utc", "EST5", day0 + 3600 * 2, day0 - 86400 + 5 * 3600},
    // 2023-03-26: 02:00 CET becomes 03:00 CEST; 12:00 CEST (10:00 UTC) of that day.
    {"on_a_day_that_springs_forward", "CET-1CEST,M3.5.0,M10.5.0/3", 1'679'824'800, 1'679'785'200},
};

class local_midnight_cases : public testing::TestWithParam<midnight_case> {};

TEST_P(local_midnight_cases, is_the_start_of_the_local_day) {
    const char* was = std::getenv("TZ");
    const std::string saved = was ? was : "";
    ::setenv("TZ", GetParam().tz, 1);
    ::tzset();
    EXPECT_EQ(local_midnight(GetParam().t), GetParam().midnight);
    if (was) {
        ::setenv("TZ", saved.c_str(), 1);
    } else {
        ::unsetenv("TZ");
    }
    ::tzset();
}

INSTANTIATE_TEST_SUITE_P(silence_tally, local_midnight_cases, testing::ValuesIn(kMidnights),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

} // namespace qorlum
