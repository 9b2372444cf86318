/*
 * Converts between stored schedule values and the texts an operator reads and types. Each parser
 * first splits the current field into its parts, overwrites those the text names and then puts the
 * whole together again, which is how omitted parts survive. A small state number tracks the part
 * being read: even while waiting for its first digit, odd once inside it. Dates and times are
 * rebuilt through to_field_time, which settles daylight saving; minutes of the day are plain
 * arithmetic and know no time zone.
 */
#include "text/schedule_text.h"

#include "library/records.h"

#include <climits>
#include <cstdio>
#include <ctime>
#include <optional>

namespace qorlum {

namespace {

bool is_digit(char ch) {
    return ch >= '0' && ch <= '9';
}

// v * 10 + d for a non-negative v, held at INT_MAX instead of overflowing: a part that long is
// no date or time, and mktime() refuses it.
int append_digit(int v, char ch) {
    const int d = ch - '0';
    // The limit is tested before multiplying. With v at 214748364 a 7 still fits and gives INT_MAX
    // exactly, while an 8 makes the bound 214748363 and the result is held.
    return v > (INT_MAX - d) / 10 ? INT_MAX : v * 10 + d;
}

// "pm"/"am" at text[i], either letter in either case.
bool marker_at(std::string_view text, std::size_t i, char lower) {
    const char upper = static_cast<char>(lower - 'a' + 'A');
    return (text[i] == lower || text[i] == upper) && i + 1 < text.size() &&
           (text[i + 1] == 'm' || text[i + 1] == 'M');
}

// Applies a "pm" or "am" at text[i] to hour.
void apply_meridiem(std::string_view text, std::size_t i, int& hour) {
    // The parsers call this at each character, so it changes the hour as read so far: "9pm" gives
    // 21, but in "pm9" the later digit replaces the hour and 9 remains. An hour of 12 or more is
    // left alone by "pm", so "12pm" stays noon.
    if (marker_at(text, i, 'p') && hour < 12) {
        hour += 12;
    } else if (marker_at(text, i, 'a') && hour == 12) {
        hour = 0;
    }
}

// Empty when the C library cannot express the moment as a local date; the formatters then return
// an empty text and the parsers leave the field alone.
std::optional<std::tm> local_time(std::int32_t t) {
    const std::time_t tt = t;
    std::tm out{};
    if (localtime_r(&tt, &out) == nullptr) {
        return std::nullopt;
    }
    return out;
}

// Leaves tm_isdst out on purpose: to_field_time needs to know whether two different moments show
// the same local time.
bool same_wall_clock(const std::tm& a, const std::tm& b) {
    return a.tm_year == b.tm_year && a.tm_mon == b.tm_mon && a.tm_mday == b.tm_mday &&
           a.tm_hour == b.tm_hour && a.tm_min == b.tm_min && a.tm_sec == b.tm_sec;
}

// The moment of local time `wanted`, or nothing when mktime() gives -1 or a moment past the
// 32-bit fields. mktime() decides daylight saving itself, so a time of day typed into a summer
// date stays that time of day; only where the local time occurs twice does the field's own
// state (`field_isdst`) choose between the two.
std::optional<std::int32_t> to_field_time(const std::tm& wanted, int field_isdst) {
    // mktime() rewrites the structure it is given, so each attempt works on its own copy of
    // wanted. Afterwards the copy holds the normalized local time, which the comparison below
    // relies on.
    std::tm decided = wanted;
    decided.tm_isdst = -1;
    const std::time_t t = std::mktime(&decided);
    if (t == -1 || t < INT32_MIN || t > INT32_MAX) {
        return std::nullopt;
    }
    std::tm hinted = wanted;
    hinted.tm_isdst = field_isdst;
    const std::time_t other = std::mktime(&hinted);
    // Outside the repeated hour a wrong daylight-saving hint moves the clock: 12:00 in summer,
    // hinted as winter time, normalizes to 13:00, the comparison fails and the first answer
    // stands. Only in the repeated hour do both copies show the same clock for two different
    // moments, and then the hinted one wins.
    if (other != -1 && other != t && other >= INT32_MIN && other <= INT32_MAX &&
        same_wall_clock(decided, hinted)) {
        return static_cast<std::int32_t>(other);
    }
    return static_cast<std::int32_t>(t);
}

} // namespace

std::string format_date(std::int32_t t) {
    if (t == 0) {
        return "IMMEDIATE";
    }
    if (t == time_never) {
        return "NEVER";
    }
    const auto tm = local_time(t);
    if (!tm) {
        return {};
    }
    char text[40];
    // tm_mon counts from 0 and tm_year from 1900, so 2005 is stored as 105 and shown as "05".
    std::snprintf(text, sizeof text, "%d/%d/%02d", tm->tm_mday, tm->tm_mon + 1, tm->tm_year % 100);
    return text;
}

std::string format_time(std::int32_t t) {
    if (t == 0 || t == time_never) {
        return {};
    }
    const auto tm = local_time(t);
    if (!tm) {
        return {};
    }
    char text[40];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", tm->tm_hour, tm->tm_min, tm->tm_sec);
    return text;
}

std::string format_minute(std::int16_t m) {
    // 6000 minutes are 100 hours, the first value that needs a third hour digit. For 785 the four
    // digits are 785 / 600 = 1, 185 / 60 = 3, then 5 / 10 = 0 and 5, giving "13:05".
    if (m >= 0 && m < 6000) {
        return {static_cast<char>('0' + m / 600), static_cast<char>('0' + m % 600 / 60), ':',
                static_cast<char>('0' + m % 60 / 10), static_cast<char>('0' + m % 10)};
    }
    // Held as int, where negating the smallest 16-bit value, -32768, still fits. The sign is
    // printed apart, so -90 becomes "-01:30" and not a minus on both parts.
    const int magnitude = m < 0 ? -m : m;
    char text[16];
    std::snprintf(text, sizeof text, "%s%02d:%02d", m < 0 ? "-" : "", magnitude / 60,
                  magnitude % 60);
    return text;
}

// The time of day comes from the field even when it holds a marker: typing a date over IMMEDIATE
// takes the local time of day of moment 0, which is 00:00:00 when TZ is UTC.
void parse_date(std::int32_t& field, std::string_view text) {
    const auto start = local_time(field);
    if (!start) {
        return;
    }
    std::tm tm = *start;
    int day = tm.tm_mday;
    int month = tm.tm_mon + 1;
    // Cut to two digits so that a kept year passes through the same window as a typed one below:
    // 2005 is 105 here, becomes 5 and ends as 105 again.
    int year = tm.tm_year % 100;
    int c = 0;
    for (char ch : text) {
        if (c == 0 && (ch == 'I' || ch == 'i')) {
            field = 0;
            return;
        }
        if (c == 0 && (ch == 'N' || ch == 'n')) {
            field = time_never;
            return;
        }
        if (ch == '/' || ch == '\\' || ch == '.' || ch == ':') {
            // Moves to the next part whether or not the current one got a digit: 0 and 1 go to 2,
            // 2 and 3 go to 4. So "//05" changes only the year.
            c = (c & 6) + 2;
        } else if (is_digit(ch)) {
            switch (c) {
            case 0:
                // The first digit replaces the part taken from the field and later digits extend
                // it; without the step to the odd state, "25" would end as 5.
                day = ch - '0', c = 1;
                break;
            case 1:
                day = append_digit(day, ch);
                break;
            case 2:
                month = ch - '0', c = 3;
                break;
            case 3:
                month = append_digit(month, ch);
                break;
            case 4:
                year = ch - '0', c = 5;
                break;
            case 5:
                year = append_digit(year, ch);
                break;
            default:
                break; // a part past the year
            }
        }
    }
    if (year < 70) {
        year += 100; // 00..69: 2000..2069
    } else if (year >= 1900) {
        year -= 1900; // a four-digit year
    }
    // Day and month are not range-checked here; mktime() carries the excess over, so 31/2/05
    // becomes 3/3/05.
    tm.tm_mday = day;
    tm.tm_mon = month - 1;
    tm.tm_year = year;
    if (auto t = to_field_time(tm, start->tm_isdst)) {
        field = *t;
    }
}

void parse_time(std::int32_t& field, std::string_view text) {
    const auto start = local_time(field);
    if (!start) {
        return;
    }
    std::tm tm = *start;
    int c = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char ch = text[i];
        apply_meridiem(text, i, tm.tm_hour);
        if (ch == '.' || ch == '\\' || ch == ':') {
            c = (c & 6) + 2;
        } else if (is_digit(ch)) {
            switch (c) {
            case 0:
                // A new hour clears the minutes and seconds, so "9" means 09:00:00 and not nine
                // o'clock plus the old minutes. In the same way a new minute clears the seconds:
                // ":30" keeps the hour and gives second 0.
                tm.tm_hour = ch - '0', tm.tm_min = 0, tm.tm_sec = 0, c = 1;
                break;
            case 1:
                tm.tm_hour = append_digit(tm.tm_hour, ch);
                break;
            case 2:
                tm.tm_min = ch - '0', tm.tm_sec = 0, c = 3;
                break;
            case 3:
                tm.tm_min = append_digit(tm.tm_min, ch);
                break;
            case 4:
                tm.tm_sec = ch - '0', c = 5;
                break;
            case 5:
                tm.tm_sec = append_digit(tm.tm_sec, ch);
                break;
            default:
                break; // a part past the seconds
            }
        }
    }
    if (auto t = to_field_time(tm, start->tm_isdst)) {
        field = *t;
    }
}

void parse_minute(std::int16_t& field, std::string_view text) {
    // Both parts keep the sign of a negative field, -90 splitting into -1 and -30, so a text
    // without digits or markers puts the same value back together.
    int hour = field / 60;
    int minute = field % 60;
    int c = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char ch = text[i];
        apply_meridiem(text, i, hour);
        if (ch == '.' || ch == ':') {
            c = 2;
        } else if (is_digit(ch)) {
            switch (c) {
            case 0:
                hour = ch - '0', minute = 0, c = 1;
                break;
            case 1:
                hour = append_digit(hour, ch);
                break;
            case 2:
                minute = ch - '0', c = 3;
                break;
            default:
                minute = append_digit(minute, ch);
                break;
            }
        }
    }
    // Widened before multiplying, since append_digit can leave hour at INT_MAX and 60 times that
    // overflows an int.
    const long long m = static_cast<long long>(hour) * 60 + minute;
    if (m >= INT16_MIN && m <= INT16_MAX) {
        field = static_cast<std::int16_t>(m);
    }
}

} // namespace qorlum
