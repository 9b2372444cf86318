// What serve's service side decides by itself: whether JOURNAL_STREAM names standard error's
// file (then the lines carry their priority), and when the programme's refill counts as
// stalled (then the watchdog is not pinged).
#include "journal_stream.h"
#include "refill_watch.h"
#include "tool_libraries.h"

#include <gtest/gtest.h>

#include <vector>

namespace qorlum::tool {

namespace {

struct stream_case {
    const char* name;
    const char* env;
    bool names;
};

// Standard error here is device 2049, inode 77.
const stream_case kStreams[] = {
    {"the_same_file", "2049:77", true},
    {"no_variable", nullptr, false},
    {"empty", "", false},
    {"another_inode", "2049:78", false},
    {"another_device", "2050:77", false},
    {"no_colon", "204977", false},
    {"no_inode", "2049:", false},
    {"no_device", ":77", false},
    {"trailing_garbage", "2049:77x", false},
    {"signed", "-2049:77", false},
    {"too_large", "2049:999999999999999999999999", false},
};

class journal_stream_cases : public testing::TestWithParam<stream_case> {};

TEST_P(journal_stream_cases, names_stderr_only_when_device_and_inode_match) {
    EXPECT_EQ(journal_stream_names(GetParam().env, 2049, 77), GetParam().names);
}

INSTANTIATE_TEST_SUITE_P(journal_stream, journal_stream_cases, testing::ValuesIn(kStreams),
                         [](const auto& info) { return std::string(info.param.name); });

using clock = refill_watch::clock;
using std::chrono::seconds;

using turn = refill_watch::turn;

// One look at the output: after `at` seconds, open or not, with that many refills; moving or
// not, and the turn the log hears of with the seconds the ring had not moved.
struct look {
    int at;
    bool open;
    std::uint64_t refills;
    bool moving;
    turn turned = turn::none;
    long long still = 0;
};

struct watch_case {
    const char* name;
    std::vector<look> looks;
};

// The watchdog's interval is 10 s.
const watch_case kWatches[] = {
    {"a_ring_that_moves_is_moving",
     {{0, true, 1, true}, {5, true, 20, true}, {30, true, 100, true}}},
    {"a_ring_still_for_the_interval_is_still_moving", {{0, true, 5, true}, {10, true, 5, true}}},
    {"a_ring_still_longer_than_the_interval_is_stalled",
     {{0, true, 5, true},
      {8, true, 5, true},
      {11, true, 5, false, turn::stalled, 11},
      {20, true, 5, false}}},
    {"a_stalled_ring_that_moves_again_is_moving",
     {{0, true, 5, true},
      {11, true, 5, false, turn::stalled, 11},
      {12, true, 6, true, turn::moving_again, 12},
      {21, true, 6, true}}},
    {"a_ring_that_stalls_twice_turns_each_time",
     {{0, true, 1, true},
      {15, true, 1, false, turn::stalled, 15},
      {40, true, 1, false},
      {41, true, 2, true, turn::moving_again, 41},
      {50, true, 3, true},
      {62, true, 3, false, turn::stalled, 12},
      {63, true, 4, true, turn::moving_again, 13}}},
    {"an_output_that_closes_while_stalled_moves_again",
     {{0, true, 1, true},
      {11, true, 1, false, turn::stalled, 11},
      {30, false, 1, true, turn::moving_again, 30}}},
    {"a_closed_output_never_stalls", {{0, false, 5, true}, {60, false, 5, true}}},
    {"an_output_that_opens_starts_afresh",
     {{0, false, 5, true},
      {60, true, 5, true},
      {69, true, 5, true},
      {71, true, 5, false, turn::stalled, 11}}},
};

class refill_watch_cases : public testing::TestWithParam<watch_case> {};

TEST_P(refill_watch_cases, says_stalled_after_the_interval_without_a_refill) {
    refill_watch w;
    const clock::time_point start = clock::now();
    for (const look& l : GetParam().looks) {
        const refill_watch::noted seen =
            w.note(l.open, l.refills, start + seconds(l.at), seconds(10));
        EXPECT_EQ(seen.moving, l.moving) << "at " << l.at << " s";
        EXPECT_EQ(seen.turned, l.turned) << "at " << l.at << " s";
        if (l.turned != turn::none) {
            EXPECT_EQ(seen.still_seconds, l.still) << "at " << l.at << " s";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(refill_watch, refill_watch_cases, testing::ValuesIn(kWatches),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

} // namespace qorlum::tool
