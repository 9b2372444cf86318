// The pack manifest's value forms: times (local, as the system's clock counts them), lengths in
// samples or seconds, minutes, weekdays, day numbers and texts, and what each refuses.
#include "manifest_values.h"
#include "tool_libraries.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <functional>

namespace qorlum::tool {
namespace {

using nlohmann::json;

// `read` is a function, not a value, because the reading has to wait until the test has set `tz`.
struct value_case {
    const char* name;
    const char* tz;
    std::function<std::int64_t()> read; // throws field_error when refused
    std::int64_t expected;              // ignored when refused
    bool refused;
};

void PrintTo(const value_case& c, std::ostream* os) {
    *os << c.name;
}

// The value is captured by copy: the returned function runs long after this parameter is gone. The
// second argument is the field name handed to the reader.
std::function<std::int64_t()> time_of(json v) {
    return [v] { return time_value(v, "t"); };
}
std::function<std::int64_t()> length_of(json v) {
    return [v] { return length_value(v, "l"); };
}
std::function<std::int64_t()> minute_of(json v) {
    return [v] { return minute_value(v, "m"); };
}
std::function<std::int64_t()> days_of(json v) {
    return [v] { return weekdays_value(v, "w"); };
}
std::function<std::int64_t()> day_of(json v) {
    return [v] { return day_value(v, "d"); };
}

// Local midnight in New York in January is 05:00 UTC, hence the 5 hours added; Berlin in July is
// two hours ahead, hence the 2 taken off. "NEVER" is the largest signed 32-bit time, and a date in
// 2040 lies past it. Lengths count 11025 samples a second: 2.5 s is 27562.5, rounded up to 27563.
// Sunday is bit 0 and Saturday bit 6, so both make 1 + 64 = 65, and 128 is past the seven bits.
// "12-01" gives 341 = 11 * 31, not the day of the year, which would be 335 or 336.
const value_case kCases[] = {
    {"epoch", "UTC", time_of(1700000000), 1700000000, false},
    {"immediate", "UTC", time_of("IMMEDIATE"), 0, false},
    {"never", "UTC", time_of("NEVER"), 2147483647, false},
    {"date_utc", "UTC", time_of("2027-01-01"), 1798761600, false},
    {"date_time_utc", "UTC", time_of("2027-01-01T08:30"), 1798761600 + 8 * 3600 + 30 * 60, false},
    {"date_time_seconds_space", "UTC", time_of("2027-01-01 00:00:09"), 1798761609, false},
    {"date_is_local_time", "America/New_York", time_of("2027-01-01"), 1798761600 + 5 * 3600, false},
    {"summer_date_is_local_time", "Europe/Berlin", time_of("2027-07-01T12:00"),
     1814443200 - 2 * 3600, false},
    {"time_past_32_bits", "UTC", time_of("2040-01-01"), 0, true},
    {"time_words", "UTC", time_of("soon"), 0, true},
    {"time_trailing", "UTC", time_of("2027-01-01x"), 0, true},
    {"month_13", "UTC", time_of("2027-13-01"), 0, true},
    {"samples", "UTC", length_of(4410), 4410, false},
    {"seconds", "UTC", length_of("2.5s"), 27563, false},
    {"whole_seconds", "UTC", length_of("3s"), 33075, false},
    {"negative_length", "UTC", length_of(-1), 0, true},
    {"length_without_unit", "UTC", length_of("2.5"), 0, true},
    {"minute_number", "UTC", minute_of(1440), 1440, false},
    {"minute_clock", "UTC", minute_of("08:15"), 495, false},
    {"minute_midnight_end", "UTC", minute_of("24:00"), 1440, false},
    {"minute_past_midnight", "UTC", minute_of("24:01"), 0, true},
    {"minute_over", "UTC", minute_of(1441), 0, true},
    {"weekday_mask", "UTC", days_of(65), 65, false},
    {"weekday_names", "UTC", days_of(json::array({"sun", "sat"})), 65, false},
    {"weekday_unknown", "UTC", days_of(json::array({"someday"})), 0, true},
    {"weekday_mask_over", "UTC", days_of(128), 0, true},
    {"day_month_day", "UTC", day_of("12-01"), 341, false},
    {"day_number", "UTC", day_of(-56), -56, false},
    {"day_bad", "UTC", day_of("13-01"), 0, true},
};

class manifest_value : public ::testing::TestWithParam<value_case> {};

TEST_P(manifest_value, reads_or_refuses) {
    const value_case& c = GetParam();
    ::setenv("TZ", c.tz, 1);
    ::tzset();
    // Both branches use EXPECT, so a failed comparison still reaches the lines that put the zone
    // back to UTC.
    if (c.refused) {
        EXPECT_THROW(c.read(), field_error);
    } else {
        EXPECT_EQ(c.read(), c.expected);
    }
    ::setenv("TZ", "UTC", 1);
    ::tzset();
}

INSTANTIATE_TEST_SUITE_P(values, manifest_value, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The two UTF-8 bytes of the accented letter become the single byte E9, while the euro sign,
// U+20AC, has no place in the 8-bit set. The limit is inclusive: 29 characters pass and 30 are
// refused. A JSON number is not turned into text.
TEST(manifest_text, converts_to_8_bit_and_refuses_what_does_not_fit) {
    EXPECT_EQ(text_value("Caf\xC3\xA9", "t", 29), "Caf\xE9");
    EXPECT_THROW(text_value("\xE2\x82\xAC", "t", 29), field_error); // the euro sign
    EXPECT_EQ(text_value(std::string(29, 'x'), "t", 29), std::string(29, 'x'));
    EXPECT_THROW(text_value(std::string(30, 'x'), "t", 29), field_error);
    EXPECT_THROW(text_value(5, "t", 29), field_error);
}

} // namespace
} // namespace qorlum::tool
