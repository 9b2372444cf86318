// The schedule editor's text routines, case by case in the zone each case names: formatting,
// the lenient parsing of dates, times and minutes, daylight-saving changes, and the end of the
// 32-bit time range.
#include "core/time_zone.h"

#include "library/records.h"
#include "text/schedule_text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

namespace qorlum {
namespace {

using test::time_zone;

// Seconds since 1970 of "YYYY-MM-DD HH:MM:SS +HHMM": a wall clock with its offset from UTC, so
// every expected moment below says which local time it is without asking the zone code.
std::int32_t at(const char* text) {
    // Zero-filled, because the parse below sets only the six date and time fields, and timegm
    // reads the structure as UTC whatever zone is in force. That matters as the tables further
    // down call this during static initialization, before any test has set up a zone.
    std::tm t{};
    char sign = '+';
    int offset = 0;
    // Eight conversions must succeed: six numbers, the sign and the offset. The blank before the
    // sign is needed because %c does not skip white space by itself. The offset is read as a plain
    // decimal number, so "+0100" gives '+' and 100.
    if (std::sscanf(text, "%d-%d-%d %d:%d:%d %c%d", &t.tm_year, &t.tm_mon, &t.tm_mday, &t.tm_hour,
                    &t.tm_min, &t.tm_sec, &sign, &offset) != 8) {
        // ADD_FAILURE rather than a fatal assertion, since gtest allows those only in functions
        // returning void. The 0 that follows is just a value to return, and it equals IMMEDIATE,
        // so a mistyped moment is told apart by this message.
        ADD_FAILURE() << "bad moment " << text;
        return 0;
    }
    // struct tm counts years from 1900 and months from 0: "1998-03" becomes 98 and 2.
    t.tm_year -= 1900;
    t.tm_mon -= 1;
    // The offset's last two digits are minutes and the rest hours: 1100 gives (11 * 60 + 0) * 60 =
    // 39600 seconds.
    const int seconds = (offset / 100 * 60 + offset % 100) * 60;
    // A clock ahead of UTC shows a later time, so a positive offset is taken away: 09:30 +0100 is
    // 08:30 UTC. The cast narrows to the 32 bits of the fields under test without a check, so a
    // moment written in the tables has to lie in that range itself.
    return static_cast<std::int32_t>(timegm(&t) - (sign == '-' ? -seconds : seconds));
}

// UTC has no clock changes, so cases on pure text handling use it. Berlin and Sydney change their
// clocks in opposite halves of the year, so a move from March to July goes into summer time in one
// and out of it in the other.
constexpr const char* utc = "UTC";
constexpr const char* berlin = "Europe/Berlin";
constexpr const char* sydney = "Australia/Sydney";

// ---- formatting ----

struct format_case {
    // Becomes the last part of the gtest name, so it may hold only letters, digits and underscores
    // and must not occur twice in its table.
    const char* name;
    const char* tz;
    std::int32_t t;
    const char* date;
    // Empty for IMMEDIATE and NEVER, which the date text expresses alone.
    const char* time;
};

// gtest finds this through the argument's namespace, so it has to stay beside the type. Without it
// a failing case would be printed as the raw bytes of the struct.
void PrintTo(const format_case& c, std::ostream* os) {
    *os << c.name;
}

class format_date_time : public testing::TestWithParam<format_case> {};

TEST_P(format_date_time, shows_the_local_date_and_time) {
    const auto& c = GetParam();
    // The format functions take only the moment, so the zone must be set up before they are
    // called. The object stays alive until the end of the test body, covering both checks.
    time_zone zone(c.tz);
    EXPECT_EQ(format_date(c.t), c.date);
    EXPECT_EQ(format_time(c.t), c.time);
}

// Only the exact values 0 and time_never turn into words; their neighbours 1, -1 and time_never -
// 1 are shown as ordinary moments. The two Sydney rows at 15:00 and 16:00 UTC both give 02:00:00
// on 7/4/24, first at +1100 and then at +1000. The text alone therefore cannot say which pass of a
// repeated hour is meant, and the parsers have to take that from the value already in the field.
const format_case kFormatCases[] = {
    {"immediate", utc, 0, "IMMEDIATE", ""},
    {"never", utc, time_never, "NEVER", ""},
    {"immediate_in_berlin", berlin, 0, "IMMEDIATE", ""},
    {"never_in_sydney", sydney, time_never, "NEVER", ""},
    {"one_digit_day_and_month", utc, at("1998-03-05 09:05:00 +0000"), "5/3/98", "09:05:00"},
    {"two_digit_day_and_month", utc, at("1998-12-25 23:59:59 +0000"), "25/12/98", "23:59:59"},
    {"year_with_leading_zero", utc, at("2005-02-01 12:00:00 +0000"), "1/2/05", "12:00:00"},
    {"one_second_after_immediate", utc, 1, "1/1/70", "00:00:01"},
    {"one_second_before_immediate", utc, -1, "31/12/69", "23:59:59"},
    {"before_1970", utc, at("1960-07-04 06:07:08 +0000"), "4/7/60", "06:07:08"},
    {"last_second_before_never", utc, time_never - 1, "19/1/38", "03:14:06"},
    {"berlin_winter_is_next_day", berlin, at("1998-03-04 23:30:00 +0000"), "5/3/98", "00:30:00"},
    {"berlin_summer", berlin, at("1998-07-01 07:30:00 +0000"), "1/7/98", "09:30:00"},
    {"sydney_summer", sydney, at("2024-04-06 15:00:00 +0000"), "7/4/24", "02:00:00"},
    {"sydney_repeated_hour", sydney, at("2024-04-06 16:00:00 +0000"), "7/4/24", "02:00:00"},
};

// The lambda replaces gtest's running numbers by the case names, so a failure or a test filter
// names the case and inserting a row renames no other.
INSTANTIATE_TEST_SUITE_P(cases, format_date_time, testing::ValuesIn(kFormatCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(format_minute_test, two_hour_digits_a_colon_and_two_minute_digits) {
    // Two digits are a least width for the hours, not a limit: 6000 / 60 gives 100:00. A negative
    // value is a sign followed by its magnitude, so -90 is -01:30. The lowest value, -32768, has a
    // magnitude of 546 * 60 + 8 = 32768, which no longer fits into 16 bits.
    const struct {
        std::int16_t m;
        const char* text;
    } cases[] = {
        {0, "00:00"},      {1, "00:01"},    {785, "13:05"},  {1439, "23:59"},
        {1440, "24:00"},   {1599, "26:39"}, {5999, "99:59"}, {6000, "100:00"},
        {32767, "546:07"}, {-30, "-00:30"}, {-90, "-01:30"}, {-32768, "-546:08"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(format_minute(c.m), c.text) << c.m;
    }
}

// ---- parsing dates and times ----

enum class field_kind { date, time };

struct parse_case {
    const char* name;
    const char* tz;
    field_kind kind;
    // What the field holds before the text is parsed. It supplies the parts the text leaves out
    // and, in a repeated hour, the pass to stay in.
    std::int32_t start;
    const char* text;
    // Equal to the start value where the text is empty or its result cannot be stored.
    std::int32_t expected;
};

void PrintTo(const parse_case& c, std::ostream* os) {
    *os << c.name;
}

class parse_date_time : public testing::TestWithParam<parse_case> {};

TEST_P(parse_date_time, updates_the_field_in_place) {
    const auto& c = GetParam();
    time_zone zone(c.tz);
    // The parsers change their argument in place, and the table is const, so the case works on a
    // copy.
    std::int32_t field = c.start;
    if (c.kind == field_kind::date) {
        // No result is taken from the call: a refused text shows only in the field still holding
        // its start value.
        parse_date(field, c.text);
    } else {
        parse_time(field, c.text);
    }
    // The message repeats the moment as text in the case's zone and as a number, because two
    // moments an hour apart in a repeated hour would read the same as text.
    EXPECT_EQ(field, c.expected) << "got " << format_date(field) << " " << format_time(field)
                                 << " (" << field << ")";
}

// Short names for the table rows. Inside this namespace the second one hides the C library's time
// function.
constexpr auto date = field_kind::date;
constexpr auto time = field_kind::time;

// Starting values for the table below, which must stay after them: initialization within a source
// file runs from top to bottom. The date cases expect this 09:30:00 to survive a change of date.
const std::int32_t mid_march = at("1998-03-15 09:30:00 +0000");
// Hour, minute and second all differ, so a result shows which parts were kept: "pm" gives
// 23:22:33, while "3" gives 03:00:00 and "9:30" gives 09:30:00.
const std::int32_t july_first = at("1998-07-01 11:22:33 +0000");

// Parts are numbered by separators, and a fifth one returns to the second part: in 1/7/98/5/6/9
// the 5 and 6 are dropped and 9 replaces month 7. In 1:2:3:4:5:6 the 6 replaces the minutes and
// the seconds end at 0, giving 01:06:00. Years below 70 count from 2000 and other short ones from
// 1900, so 05 and 105 both mean 2005. Overflowing parts are normalized, 31/2/98 becoming 3 March,
// but a result outside 32 bits or equal to -1 leaves the field as it was.
const parse_case kParseCases[] = {
    // Dates: the letters that mean IMMEDIATE and NEVER.
    {"never_typed", utc, date, 0, "never", time_never},
    {"never_after_other_letters", utc, date, mid_march, "xyz N", time_never},
    {"immediate_typed", utc, date, mid_march, "Immediate", 0},
    {"immediate_in_lower_case", utc, date, time_never, "i", 0},
    {"letters_after_a_digit_are_skipped", utc, date, mid_march, "1/7/98 never",
     at("1998-07-01 09:30:00 +0000")},
    {"letters_before_the_date_are_skipped", utc, date, mid_march, "Tue 1/7/98",
     at("1998-07-01 09:30:00 +0000")},
    // Dates: the parts, the separators and what is kept.
    {"date_keeps_the_time_of_day", utc, date, mid_march, "1/7/98", at("1998-07-01 09:30:00 +0000")},
    {"dots_and_four_digit_year", utc, date, mid_march, "25.12.1998",
     at("1998-12-25 09:30:00 +0000")},
    {"backslash_and_colon_separate", utc, date, mid_march, "1\\7:98",
     at("1998-07-01 09:30:00 +0000")},
    {"missing_year_stays", utc, date, mid_march, "25/12", at("1998-12-25 09:30:00 +0000")},
    {"day_alone", utc, date, mid_march, "3", at("1998-03-03 09:30:00 +0000")},
    {"empty_date_keeps_the_value", utc, date, mid_march, "", mid_march},
    {"impossible_date_is_normalized", utc, date, mid_march, "31/2/98",
     at("1998-03-03 09:30:00 +0000")},
    {"third_separator_starts_an_ignored_part", utc, date, mid_march, "1/7/98/5",
     at("1998-07-01 09:30:00 +0000")},
    {"fourth_separator_is_ignored_too", utc, date, mid_march, "1/7/98/5/6",
     at("1998-07-01 09:30:00 +0000")},
    {"fifth_separator_goes_back_to_the_month", utc, date, mid_march, "1/7/98/5/6/9",
     at("1998-09-01 09:30:00 +0000")},
    {"other_characters_are_skipped", utc, date, mid_march, "1/7/-5",
     at("2005-07-01 09:30:00 +0000")},
    {"two_digit_year_below_70_is_2000s", utc, date, mid_march, "1/1/05",
     at("2005-01-01 09:30:00 +0000")},
    {"three_digit_year_counts_from_1900", utc, date, mid_march, "1/1/105",
     at("2005-01-01 09:30:00 +0000")},
    {"year_70_is_1970", utc, date, mid_march, "1/1/70", at("1970-01-01 09:30:00 +0000")},
    {"year_kept_from_2005", utc, date, at("2005-03-15 09:30:00 +0000"), "25/12",
     at("2005-12-25 09:30:00 +0000")},
    {"before_1970", utc, date, mid_march, "1/1/1960", at("1960-01-01 09:30:00 +0000")},
    {"before_the_32_bit_range_keeps_the_field", utc, date, mid_march, "1/1/1901", mid_march},
    {"result_minus_one_keeps_the_field", utc, date, at("1998-03-15 23:59:59 +0000"), "31/12/1969",
     at("1998-03-15 23:59:59 +0000")},
    {"endless_day_keeps_the_field", utc, date, mid_march, "99999999999999999999/1/98", mid_march},
    {"endless_month_keeps_the_field", utc, date, mid_march, "1/99999999999999999999/98", mid_march},
    // Dates past 2038.
    {"new_year_2038_still_fits", utc, date, mid_march, "1/1/38", at("2038-01-01 09:30:00 +0000")},
    {"last_second_of_the_range", utc, date, at("1998-03-15 03:14:07 +0000"), "19/1/38", time_never},
    {"one_second_past_the_range", utc, date, at("1998-03-15 03:14:08 +0000"), "19/1/38",
     at("1998-03-15 03:14:08 +0000")},
    {"two_digit_year_69_is_2069", utc, date, mid_march, "1/1/69", mid_march},
    {"two_digit_year_39", utc, date, mid_march, "1/1/39", mid_march},
    {"four_digit_year_2050", berlin, date, mid_march, "1/1/2050", mid_march},
    // Dates starting from IMMEDIATE and NEVER take their time of day.
    {"from_immediate", berlin, date, 0, "25/12/98", at("1998-12-25 01:00:00 +0100")},
    {"from_never", berlin, date, time_never, "25/12/98", at("1998-12-25 04:14:07 +0100")},
    // Dates across daylight-saving changes keep the time of day as shown.
    {"berlin_winter_to_summer", berlin, date, at("1998-03-15 09:30:00 +0100"), "1/7/98",
     at("1998-07-01 09:30:00 +0200")},
    {"berlin_summer_to_winter", berlin, date, at("1998-07-01 09:30:00 +0200"), "15/3/98",
     at("1998-03-15 09:30:00 +0100")},
    {"sydney_summer_to_winter", sydney, date, at("1998-03-15 09:30:00 +1100"), "1/7/98",
     at("1998-07-01 09:30:00 +1000")},
    {"sydney_winter_to_summer", sydney, date, at("1998-07-01 09:30:00 +1000"), "25/12/98",
     at("1998-12-25 09:30:00 +1100")},
    {"berlin_into_the_skipped_hour", berlin, date, at("2024-03-30 02:30:00 +0100"), "31/3/24",
     at("2024-03-31 03:30:00 +0200")},
    {"sydney_into_the_skipped_hour", sydney, date, at("2024-10-05 02:30:00 +1000"), "6/10/24",
     at("2024-10-06 03:30:00 +1100")},
    {"berlin_repeated_hour_first", berlin, date, at("2024-10-27 02:30:00 +0200"), "27/10/24",
     at("2024-10-27 02:30:00 +0200")},
    {"berlin_repeated_hour_second", berlin, date, at("2024-10-27 02:30:00 +0100"), "27/10/24",
     at("2024-10-27 02:30:00 +0100")},
    {"sydney_repeated_hour_first", sydney, date, at("2024-04-07 02:30:00 +1100"), "7/4/24",
     at("2024-04-07 02:30:00 +1100")},
    {"sydney_repeated_hour_second", sydney, date, at("2024-04-07 02:30:00 +1000"), "7/4/24",
     at("2024-04-07 02:30:00 +1000")},

    // Times: hours, minutes, seconds and the parts left out.
    {"hour_alone", utc, time, july_first, "3", at("1998-07-01 03:00:00 +0000")},
    {"three_pm", utc, time, july_first, "3pm", at("1998-07-01 15:00:00 +0000")},
    {"twelve_am_is_midnight", utc, time, july_first, "12am", at("1998-07-01 00:00:00 +0000")},
    {"twelve_pm_is_noon", utc, time, july_first, "12PM", at("1998-07-01 12:00:00 +0000")},
    {"minutes_reset_the_seconds", utc, time, july_first, "9:30", at("1998-07-01 09:30:00 +0000")},
    {"dot_and_pm", utc, time, july_first, "9.30pm", at("1998-07-01 21:30:00 +0000")},
    {"backslash_separates", utc, time, july_first, "21\\30\\15", at("1998-07-01 21:30:15 +0000")},
    {"with_seconds", utc, time, july_first, "21:30:15", at("1998-07-01 21:30:15 +0000")},
    {"one_digit_minute", utc, time, july_first, "9:5", at("1998-07-01 09:05:00 +0000")},
    {"am_after_the_minutes", utc, time, july_first, "12:30am", at("1998-07-01 00:30:00 +0000")},
    {"pm_alone_on_the_stored_hour", utc, time, july_first, "pm", at("1998-07-01 23:22:33 +0000")},
    {"pm_before_the_hour_is_overwritten", utc, time, july_first, "pm 3",
     at("1998-07-01 03:00:00 +0000")},
    {"p_without_m_is_skipped", utc, time, july_first, "3p", at("1998-07-01 03:00:00 +0000")},
    {"slash_is_no_time_separator", utc, time, july_first, "1/2", at("1998-07-01 12:00:00 +0000")},
    {"hour_25_is_the_next_day", utc, time, july_first, "25:00", at("1998-07-02 01:00:00 +0000")},
    {"fifth_separator_goes_back_to_the_minutes", utc, time, july_first, "1:2:3:4:5:6",
     at("1998-07-01 01:06:00 +0000")},
    {"endless_hour_keeps_the_field", utc, time, july_first, "99999999999999999999", july_first},
    {"empty_time_keeps_the_value", utc, time, july_first, "", july_first},
    // Times on IMMEDIATE and NEVER, and at the ends of the range.
    {"immediate_takes_1_january_1970", berlin, time, 0, "14:00", at("1970-01-01 14:00:00 +0100")},
    {"immediate_stays_with_no_text", berlin, time, 0, "", 0},
    {"never_stays_with_no_text", berlin, time, time_never, "", time_never},
    {"never_later_that_day_is_past_the_range", berlin, time, time_never, "23:00", time_never},
    {"never_earlier_that_day_fits", utc, time, time_never, "03:14",
     at("2038-01-19 03:14:00 +0000")},
    {"time_result_minus_one_keeps_the_field", utc, time, at("1969-12-31 23:00:00 +0000"),
     "23:59:59", at("1969-12-31 23:00:00 +0000")},
    // Times across daylight-saving changes.
    {"berlin_summer_time", berlin, time, at("1998-07-01 09:30:00 +0200"), "14:00",
     at("1998-07-01 14:00:00 +0200")},
    {"berlin_skipped_hour", berlin, time, at("2024-03-31 01:00:00 +0100"), "2:30",
     at("2024-03-31 03:30:00 +0200")},
    {"sydney_skipped_hour", sydney, time, at("2024-10-06 01:00:00 +1000"), "2:30",
     at("2024-10-06 03:30:00 +1100")},
    {"berlin_repeated_hour_from_before", berlin, time, at("2024-10-27 01:00:00 +0200"), "2:30",
     at("2024-10-27 02:30:00 +0200")},
    {"berlin_repeated_hour_from_after", berlin, time, at("2024-10-27 04:00:00 +0100"), "2:30",
     at("2024-10-27 02:30:00 +0100")},
    {"sydney_repeated_hour_from_before", sydney, time, at("2024-04-07 01:00:00 +1100"), "2:30",
     at("2024-04-07 02:30:00 +1100")},
    {"sydney_repeated_hour_from_after", sydney, time, at("2024-04-07 05:00:00 +1000"), "2:30",
     at("2024-04-07 02:30:00 +1000")},
    {"berlin_across_the_change_keeps_the_date", berlin, time, at("2024-10-27 01:00:00 +0200"),
     "23:00", at("2024-10-27 23:00:00 +0100")},
};

INSTANTIATE_TEST_SUITE_P(cases, parse_date_time, testing::ValuesIn(kParseCases),
                         [](const auto& info) { return std::string(info.param.name); });

// What the editor shows, typed back into the same field, is the same moment: also in the hour
// that occurs twice, and at both ends of the 32-bit range.
struct round_trip_case {
    const char* name;
    const char* tz;
    // Both the source of the typed texts and the expected result.
    std::int32_t t;
};

void PrintTo(const round_trip_case& c, std::ostream* os) {
    *os << c.name;
}

// A suite of its own, so its case names may repeat those of the parsing table.
class shown_text_typed_again : public testing::TestWithParam<round_trip_case> {};

// Another moment for the field to hold before the text is typed in, so only a parse that reads
// the text gives back the shown one: half an hour and half a minute away, in the same hour of
// the clock, so a moment of an hour that occurs twice stays in its own occurrence.
// IMMEDIATE and NEVER start from an ordinary moment. -1 is also what the clock conversion gives
// for a time it cannot make, so a parse that arrives at it keeps the field
// (time_result_minus_one_keeps_the_field): only a field that holds it already gets it back.
std::int32_t another_moment(std::int32_t t) {
    // These two have to leave before the arithmetic below: time_never is 847 seconds into its
    // hour, so the shift would add 1830 and overflow 32 bits.
    if (t == 0 || t == time_never) {
        return at("2001-02-03 04:05:06 +0000");
    }
    if (t == -1) {
        return t;
    }
    // The place in the hour; whole-hour zone offsets leave it the same on the local clock.
    const std::int32_t in_hour = (t % 3600 + 3600) % 3600;
    // The shift goes toward the other half of the hour and of the minute, so neither border is
    // crossed. 02:59:59 has in_hour 3599 and moves by -1800 - 30 to 02:29:29; 02:00:00 moves by
    // 1800 + 30 to 02:30:30. Minutes and seconds both differ from the start, so a parse that
    // ignored either one would fail the test.
    return t + (in_hour < 1800 ? 1800 : -1800) + (in_hour % 60 < 30 ? 30 : -30);
}

TEST_P(shown_text_typed_again, gives_the_same_moment) {
    const auto& c = GetParam();
    time_zone zone(c.tz);
    std::int32_t field = another_moment(c.t);
    // The date goes in first, as the time applies to the date then in the field. For the first
    // 02:59:59 in Berlin the field starts at 02:29:29 +0200, the date leaves it there, and the
    // time completes it within the same pass. For IMMEDIATE and NEVER this step already sets the
    // final value, and the empty time text keeps it.
    parse_date(field, format_date(c.t));
    parse_time(field, format_time(c.t));
    EXPECT_EQ(field, c.t) << format_date(c.t) << " " << format_time(c.t);
}

// The full-hour Berlin rows are the last second of the first pass and the first second of the
// second, one second apart in real time. The Sydney rows take the outer ends of the two passes
// instead. 03:00:00 +1100 is the first moment after Sydney's clocks skip an hour.
const round_trip_case kRoundTripCases[] = {
    {"immediate", berlin, 0},
    {"never", berlin, time_never},
    {"never_in_sydney", sydney, time_never},
    {"one_before_immediate", sydney, -1},
    {"berlin_winter", berlin, at("1998-03-15 09:30:00 +0100")},
    {"berlin_repeated_hour_first", berlin, at("2024-10-27 02:59:59 +0200")},
    {"berlin_repeated_hour_second", berlin, at("2024-10-27 02:00:00 +0100")},
    {"sydney_repeated_hour_first", sydney, at("2024-04-07 02:00:00 +1100")},
    {"sydney_repeated_hour_second", sydney, at("2024-04-07 02:59:59 +1000")},
    {"berlin_repeated_half_hour_first", berlin, at("2024-10-27 02:30:00 +0200")},
    {"berlin_repeated_half_hour_second", berlin, at("2024-10-27 02:30:00 +0100")},
    {"sydney_repeated_half_hour_first", sydney, at("2024-04-07 02:30:00 +1100")},
    {"sydney_repeated_half_hour_second", sydney, at("2024-04-07 02:30:00 +1000")},
    {"sydney_after_the_skipped_hour", sydney, at("2024-10-06 03:00:00 +1100")},
};

INSTANTIATE_TEST_SUITE_P(cases, shown_text_typed_again, testing::ValuesIn(kRoundTripCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- parsing minutes of the day ----

TEST(parse_minute_test, hours_and_minutes_without_a_range_check) {
    // The value is hours * 60 + minutes, so 25:99 is 1599. A typed hour clears the minutes, but
    // "am" alone keeps them: from 750, which is 12:30, "12am" gives 0 and "am" gives 30. A third
    // part replaces the minutes, so 1:2:3 is 63, and a blank does not split a number, so "7 1" is
    // 71 hours. Unlike in dates and times, a backslash is no separator. 546:07 is exactly 32767;
    // one minute more does not fit and leaves the field alone.
    const struct {
        // Matters even when negative: -30 is hour 0 and minute -30, so "pm" gives 720 - 30 = 690.
        std::int16_t start;
        const char* text;
        std::int16_t expected;
    } cases[] = {
        {0, "22:00", 1320},  // a window from 22:00 ...
        {1440, "6:00", 360}, // ... to 06:00, across midnight
        {0, "24:00", 1440},   {0, "25:99", 1599},
        {0, "10pm", 1320},    {750, "12am", 0},
        {750, "am", 30},      {0, "12pm", 720},
        {0, "9.5", 545},      {600, "pm", 1320},
        {125, ":30", 150},    {125, "", 125},
        {0, "1:2:3", 63},     {0, "7 1", 4260},
        {100, "9\\30", 100},  {0, "546:07", 32767},
        {100, "546:08", 100}, {100, "99999999999999999999", 100},
        {-30, "pm", 690},
    };
    for (const auto& c : cases) {
        std::int16_t field = c.start;
        parse_minute(field, c.text);
        // The loop carries on after a mismatch, so the message names the row by its start value
        // and its text, quoted to make an empty one visible.
        EXPECT_EQ(field, c.expected) << c.start << " \"" << c.text << "\"";
    }
}

} // namespace
} // namespace qorlum
