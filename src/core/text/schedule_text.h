// The schedule editor's text routines: dates, times of day and minutes of the day as the
// operator sees and types them, in local time (TZ).
//
// Formatting gives short fixed texts ("25/12/98", "09:05:00", "13:05"). Parsing is lenient and
// never fails: it updates the field in place, skips characters it does not know, keeps every
// part the text leaves out, and leaves the field as it was when the result is no time the field
// can hold. Texts are 8-bit characters; only ASCII digits, separators and letters mean anything.
//
// A parsed date or time goes through mktime(). A result of -1, or one outside the signed 32-bit
// range of the fields (any moment after 2038-01-19 03:14:07 UTC), keeps the field. A local time
// that occurs twice (the hour repeated when the clocks go back) keeps the field's own
// daylight-saving state, so a shown text typed again gives back the same moment; a time inside
// the hour skipped when the clocks go forward is moved on by the change (02:30 becomes 03:30).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qorlum {

// 0 gives "IMMEDIATE", 0x7FFFFFFF "NEVER"; otherwise the local date as day/month/two-digit year,
// day and month without a leading zero ("5/3/98", "1/2/05").
std::string format_date(std::int32_t t);
// Empty for 0 and 0x7FFFFFFF; otherwise the local time as HH:MM:SS on a 24-hour clock.
std::string format_time(std::int32_t t);
// A minute of the day as HH:MM: 0 is "00:00", 785 "13:05", 1440 "24:00". A value that two hour
// digits cannot show (only a pack stores one) has its hours written in full, with a leading "-"
// when negative, so the text still says what is stored.
std::string format_minute(std::int16_t m);

// Reads day/month/year into the local date of `field`, keeping its time of day. An "I" or "N"
// before any digit or separator (other letters are skipped) means IMMEDIATE or NEVER. Separators
// "/", "\", "." and ":"; a missing part keeps its value; two-digit years 00..69 are 2000..2069.
void parse_date(std::int32_t& field, std::string_view text);
// Reads hours[:minutes[:seconds]] into the local time of day of `field`, keeping its date.
// Separators ".", "\" and ":"; "pm" adds 12 to an hour below 12, "am" turns hour 12 into 0.
void parse_time(std::int32_t& field, std::string_view text);
// Reads hours[:minutes] into a minute of the day, with the same "am"/"pm"; separators "." and
// ":". The hour is not range-checked ("25:99" gives 1599); a result past the 16-bit field
// leaves it as it was.
void parse_minute(std::int16_t& field, std::string_view text);

} // namespace qorlum
