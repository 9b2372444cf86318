// The times people type for the as-run log, in a zone with daylight time: each form, the span
// it names, and the texts that name none. The expected seconds are GNU date's for the same
// words (TZ=Europe/Berlin date -d "2027-01-05 09:00" +%s).
#include "asrun/time_words.h"
#include "time_zone.h"

#include <gtest/gtest.h>

namespace qorlum {

namespace {

constexpr std::int64_t now = 1799139600; // 2027-01-05 10:00 in Berlin (09:00 UTC)

struct time_case {
    const char* text;
    std::optional<time_span> expected;
};

const time_case kCases[] = {
    {"2027-01-05", time_span{1799103600, 1799190000}},
    {"2027-01-05 09:00", time_span{1799136000, 1799136060}},
    {"2027-01-05T09:00", time_span{1799136000, 1799136060}},
    {"2027-01-05 09:00:30", time_span{1799136030, 1799136031}},
    {"2027-01-05 09:00Z", time_span{1799139600, 1799139660}},
    {"2027-01-05 09:00 UTC", time_span{1799139600, 1799139660}},
    {"2027-01-05 UTC", time_span{1799107200, 1799193600}},
    {"2027-07-05 09:30", time_span{1814772600, 1814772660}}, // summer time, +02:00
    {"2027-03-28", time_span{1806188400, 1806271200}},       // the day of 23 hours
    {"today", time_span{1799103600, 1799190000}},
    {"yesterday", time_span{1799017200, 1799103600}},
    {"now", time_span{now, now}},
    {"-7d", time_span{now - 7 * 86400, now - 7 * 86400}},
    {"-12h", time_span{now - 12 * 3600, now - 12 * 3600}},
    {"-30m", time_span{now - 1800, now - 1800}},
    {"2027-02-30", std::nullopt},
    {"2027-01-05 24:00", std::nullopt},
    {"2027-03-28 02:30", std::nullopt}, // the hour the clock skips
    {"2027-1-5", std::nullopt},
    {"2027-01-05Z", std::nullopt},
    {"2027-01-05 09", std::nullopt},
    {"7d", std::nullopt},
    {"-7w", std::nullopt},
    {"-d", std::nullopt},
    {"tomorrow", std::nullopt},
    {"", std::nullopt},
};

class time_words : public testing::TestWithParam<time_case> {};

TEST_P(time_words, names_the_span_a_person_means) {
    test::time_zone berlin("Europe/Berlin");
    const time_case& c = GetParam();
    const auto got = parse_time_words(c.text, now);
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.text;
    if (got) {
        EXPECT_EQ(got->start, c.expected->start) << c.text;
        EXPECT_EQ(got->end, c.expected->end) << c.text;
    }
}

INSTANTIATE_TEST_SUITE_P(forms, time_words, testing::ValuesIn(kCases));

} // namespace

} // namespace qorlum
