/*
 * Turns typed text into seconds by trying one form after another. parse_time settles "now" and the
 * signed forms first, then a bare number, and leaves the rest to calendar_time, which reads fixed
 * columns into a civil, checks it, and converts it as UTC or through the C library's local zone.
 * Amounts with units share one reader with parse_duration. Bad input gives nothing at whichever
 * step finds it, and the zone is the one state outside the arguments.
 */
#include "text/time_text.h"

#include <charconv>
#include <ctime>

namespace qorlum {

namespace {

// A decade and a half of seconds: far past any time a command asks for, and no overflow.
constexpr std::int64_t longest = std::int64_t{1} << 40;

std::optional<std::int64_t> whole(std::string_view text) {
    std::int64_t n = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    // from_chars takes a leading '-' itself, so signs are refused here and left to the callers;
    // "+-5" is therefore no time. The end check refuses trailing characters, and ec a number past
    // 64 bits.
    if (text.empty() || text.front() == '-' || text.front() == '+' || ec != std::errc() ||
        end != text.data() + text.size()) {
        return std::nullopt;
    }
    return n;
}

std::int64_t unit_seconds(char unit) {
    switch (unit) {
    case 's':
        return 1;
    case 'm':
        return 60;
    case 'h':
        return 3600;
    case 'd':
        return 86400;
    default:
        return 0;
    }
}

// N or N with a unit; `unit_needed` refuses a bare number.
std::optional<std::int64_t> amount(std::string_view text, bool unit_needed) {
    std::int64_t scale = 1;
    if (!text.empty() && unit_seconds(text.back()) != 0) {
        scale = unit_seconds(text.back());
        text.remove_suffix(1);
    } else if (unit_needed) {
        return std::nullopt;
    }
    const auto n = whole(text);
    // Dividing the limit keeps the product below from overflowing: with 'd' the largest count is
    // 12725829. "2d" gives 2 * 86400 = 172800, and a lone "d" fails in whole().
    if (!n || *n > longest / scale) {
        return std::nullopt;
    }
    return *n * scale;
}

// Exactly `digits` digits at `text[at]`.
std::optional<int> field(std::string_view text, std::size_t at, std::size_t digits) {
    if (at + digits > text.size()) {
        return std::nullopt;
    }
    int n = 0;
    for (std::size_t i = at; i < at + digits; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return std::nullopt;
        }
        n = n * 10 + (text[i] - '0');
    }
    return n;
}

struct civil {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// Days from 1970-01-01 to the date (the proleptic Gregorian calendar).
std::int64_t days_from_civil(std::int64_t y, int m, int d) {
    // Years are counted from March, so the leap day falls at the end of one. 2027-01-05 becomes
    // year 2026: era 5, yoe 26, doy 310, doe 9806, and 730485 + 9806 - 719468 = 20823 days.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

bool valid(const civil& c) {
    static constexpr int month_days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month is checked before it indexes the table. February has 29 there, and the leap rule
    // below takes the day back in other years.
    if (c.month < 1 || c.month > 12 || c.day < 1 || c.day > month_days[c.month - 1] ||
        c.hour > 23 || c.minute > 59 || c.second > 59) {
        return false;
    }
    const bool leap = (c.year % 4 == 0 && c.year % 100 != 0) || c.year % 400 == 0;
    return !(c.month == 2 && c.day == 29 && !leap);
}

std::int64_t utc_seconds(const civil& c) {
    return days_from_civil(c.year, c.month, c.day) * 86400 + c.hour * 3600 + c.minute * 60 +
           c.second;
}

// The local time of `c` as the C library's zone has it, with `dst` as its guess; nothing when
// that guess gives another wall time (the hour the clocks skip).
std::optional<std::int64_t> local_with(const civil& c, int dst) {
    std::tm tm{};
    tm.tm_year = c.year - 1900;
    tm.tm_mon = c.month - 1;
    tm.tm_mday = c.day;
    tm.tm_hour = c.hour;
    tm.tm_min = c.minute;
    tm.tm_sec = c.second;
    tm.tm_isdst = dst;
    const std::time_t t = std::mktime(&tm);
    // mktime moves a time that does not exist instead of refusing it, and its -1 is also a real
    // moment. Converting back and comparing the wall time settles both.
    std::tm back{};
    if (localtime_r(&t, &back) == nullptr || back.tm_hour != c.hour || back.tm_min != c.minute ||
        back.tm_mday != c.day || back.tm_sec != c.second) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(t);
}

// The earlier of the times the wall clock shows `c` at; nothing when it never does.
std::optional<std::int64_t> local_seconds(const civil& c) {
    const auto summer = local_with(c, 1);
    const auto winter = local_with(c, 0);
    // Both guesses hold in a repeated hour: in Central Europe 02:30 on the October night is 00:30
    // UTC as summer time and 01:30 UTC as winter time, and the first is taken.
    if (summer && winter) {
        return std::min(*summer, *winter);
    }
    return summer ? summer : winter;
}

// "+HH:MM", "+HHMM", "+HH" (or '-'), as seconds east of UTC.
std::optional<std::int64_t> offset(std::string_view text) {
    if (text.empty() || (text[0] != '+' && text[0] != '-')) {
        return std::nullopt;
    }
    const int sign = text[0] == '-' ? -1 : 1;
    const auto hours = field(text, 1, 2);
    std::optional<int> minutes = 0;
    // The length picks the form, so nothing may follow the offset; "-0500" gives -18000.
    if (text.size() == 6 && text[3] == ':') {
        minutes = field(text, 4, 2);
    } else if (text.size() == 5) {
        minutes = field(text, 3, 2);
    } else if (text.size() != 3) {
        return std::nullopt;
    }
    if (!hours || !minutes || *hours > 23 || *minutes > 59) {
        return std::nullopt;
    }
    return sign * (*hours * 3600 + *minutes * 60);
}

std::optional<std::int64_t> calendar_time(std::string_view text) {
    civil c;
    const auto year = field(text, 0, 4);
    const auto month = field(text, 5, 2);
    const auto day = field(text, 8, 2);
    // The day field has already proved that there are ten characters, so reading columns 4 and 7
    // stays inside the text.
    if (!year || !month || !day || text[4] != '-' || text[7] != '-') {
        return std::nullopt;
    }
    c.year = *year;
    c.month = *month;
    c.day = *day;
    std::string_view rest = text.substr(10);
    if (!rest.empty()) {
        if (rest[0] != ' ' && rest[0] != 'T') {
            return std::nullopt;
        }
        const auto hour = field(rest, 1, 2);
        const auto minute = field(rest, 4, 2);
        if (!hour || !minute || rest.size() < 6 || rest[3] != ':') {
            return std::nullopt;
        }
        c.hour = *hour;
        c.minute = *minute;
        rest.remove_prefix(6);
        if (rest.size() >= 3 && rest[0] == ':') {
            const auto second = field(rest, 1, 2);
            if (!second) {
                return std::nullopt;
            }
            c.second = *second;
            rest.remove_prefix(3);
        }
    }
    // This must come before the conversion: the UTC arithmetic would quietly turn 30 February 2027
    // into 2 March.
    if (!valid(c)) {
        return std::nullopt;
    }
    if (rest.empty()) {
        return local_seconds(c);
    }
    if (rest == "Z") {
        return utc_seconds(c);
    }
    const auto east = offset(rest);
    if (!east) {
        return std::nullopt;
    }
    // East of UTC the wall clock is ahead, so 09:00+01:00 is 08:00 UTC.
    return utc_seconds(c) - *east;
}

} // namespace

std::optional<std::int64_t> parse_time(std::string_view text, std::int64_t now,
                                       past relative_past) {
    if (text == "now") {
        return now;
    }
    if (text.starts_with('+')) {
        const auto ahead = amount(text.substr(1), false);
        return ahead ? std::optional(now + *ahead) : std::nullopt;
    }
    if (text.starts_with('-')) {
        // The unit decides: "-5m" is now - 300, "-5" the epoch -5. A refused past ends here and is
        // not read again as an epoch.
        if (const auto back = amount(text.substr(1), true)) {
            return relative_past == past::allowed ? std::optional(now - *back) : std::nullopt;
        }
        const auto epoch = whole(text.substr(1));
        return epoch && *epoch <= longest ? std::optional(-*epoch) : std::nullopt;
    }
    // Bare digits are tried before the calendar, so "2027" is 2027 seconds after the epoch and not
    // a year.
    if (const auto epoch = whole(text)) {
        return *epoch <= longest ? epoch : std::nullopt;
    }
    return calendar_time(text);
}

std::optional<std::int64_t> parse_duration(std::string_view text) {
    return amount(text, false);
}

} // namespace qorlum
