// The one time syntax the commands take, in a zone with daylight saving (Europe/London) and
// around a change of day; the expected seconds are GNU date's for the same texts.
#include "text/time_text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace qorlum {
namespace {

// 2027-01-05 23:50:00 GMT: ten minutes before a change of day.
constexpr std::int64_t now = 1799193000;

class london : public ::testing::Test {
protected:
    void SetUp() override {
        const char* was = std::getenv("TZ");
        saved_ = was != nullptr ? std::optional<std::string>(was) : std::nullopt;
        ::setenv("TZ", "Europe/London", 1);
        ::tzset();
    }
    void TearDown() override {
        if (saved_) {
            ::setenv("TZ", saved_->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }

private:
    std::optional<std::string> saved_;
};

struct time_case {
    const char* text;
    std::optional<std::int64_t> seconds; // nothing: refused
};

const time_case kTimes[] = {
    {"1799193000", 1799193000},
    {"0", 0},
    {"-5", -5}, // an epoch, not "5 s ago": the past needs a unit
    {"now", now},
    {"+10m", now + 600}, // past midnight: 2027-01-06 00:00:00
    {"+90", now + 90},
    {"+2d", now + 2 * 86400},
    {"+1h", now + 3600},
    {"-30s", now - 30},
    {"-1d", now - 86400},
    {"2027-01-05", 1799107200},
    {"2027-01-06 00:00", 1799193600},
    {"2027-01-06T00:00:00", 1799193600},
    {"2027-07-01 09:00:30", 1814428830}, // summer time
    {"2027-03-28 00:59:59", 1806195599}, // the last second before the clocks go forward
    {"2027-03-28 02:00", 1806195600},    // the first after
    {"2027-03-28 01:30", std::nullopt},  // the hour the clocks skip
    {"2027-10-31 01:30", 1824942600},    // passed twice: the earlier, in summer time
    {"2027-01-05T09:00:00Z", 1799139600},
    {"2027-07-01T09:00+02:00", 1814425200},
    {"2027-07-01T09:00:00-0530", 1814452200},
    {"2027-07-01T11:00+02", 1814432400},
    {"2028-02-29", 1835395200},
    {"2027-02-29", std::nullopt},
    {"2027-13-01", std::nullopt},
    {"2027-01-05 24:00", std::nullopt},
    {"2027-01-05 9:00", std::nullopt},
    {"2027-01-05T09:00+25:00", std::nullopt},
    {"2027-01-05T09:00 Z", std::nullopt},
    {"tomorrow", std::nullopt},
    {"+", std::nullopt},
    {"+10x", std::nullopt},
    {"+-5m", std::nullopt},
    {"10m", std::nullopt}, // a duration, not a time
    {"", std::nullopt},
    {" 1799193000", std::nullopt},
};

class time_text : public london, public ::testing::WithParamInterface<time_case> {};

TEST_P(time_text, reads_the_time) {
    EXPECT_EQ(parse_time(GetParam().text, now), GetParam().seconds) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(every_form, time_text, ::testing::ValuesIn(kTimes));

TEST_F(london, a_past_is_refused_where_none_makes_sense) {
    EXPECT_EQ(parse_time("-1h", now, past::refused), std::nullopt);
    EXPECT_EQ(parse_time("+1h", now, past::refused), now + 3600);
    EXPECT_EQ(parse_time("-5", now, past::refused), -5);
}

struct duration_case {
    const char* text;
    std::optional<std::int64_t> seconds;
};

const duration_case kDurations[] = {
    {"90", 90},
    {"90s", 90},
    {"10m", 600},
    {"2h", 7200},
    {"1d", 86400},
    {"0", 0},
    {"-5", std::nullopt},
    {"+5", std::nullopt},
    {"5x", std::nullopt},
    {"m", std::nullopt},
    {"", std::nullopt},
    {"1h30m", std::nullopt},
    {"99999999999999999999", std::nullopt},
};

class duration_text : public ::testing::TestWithParam<duration_case> {};

TEST_P(duration_text, reads_the_duration) {
    EXPECT_EQ(parse_duration(GetParam().text), GetParam().seconds) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(every_form, duration_text, ::testing::ValuesIn(kDurations));

} // namespace
} // namespace qorlum
