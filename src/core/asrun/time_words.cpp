/*
 * Reads a typed time as a span in seconds since 1970: the fixed words are tried first, then the
 * "-" forms, then a calendar date taken from left to right. The date path moves one cursor, `at`,
 * through the text, and a reader moves it only when it matches, so what is left at the end must be
 * a zone suffix or nothing. The C library then turns the fields into a moment, and a date it had
 * to alter is refused.
 */
#include "asrun/time_words.h"

#include <charconv>
#include <ctime>
#include <string>

namespace qorlum {

namespace {

// Digits of exactly `n` characters at `at`, advancing it.
std::optional<int> digits(std::string_view s, std::size_t& at, std::size_t n) {
    // A failed read leaves `at` where it was. The callers ask for 2 or 4 digits, so the int cannot
    // overflow.
    if (at + n > s.size()) {
        return std::nullopt;
    }
    int v = 0;
    for (std::size_t i = at; i < at + n; ++i) {
        if (s[i] < '0' || s[i] > '9') {
            return std::nullopt;
        }
        v = v * 10 + (s[i] - '0');
    }
    at += n;
    return v;
}

bool take(std::string_view s, std::size_t& at, char c) {
    if (at < s.size() && s[at] == c) {
        ++at;
        return true;
    }
    return false;
}

// The moment of a calendar date and clock time, local or UTC; nothing for one that does not
// exist (30 February, 25:00) or that the clock skips (a daylight-saving gap).
std::optional<std::int64_t> moment(int y, int mo, int d, int h, int mi, int s, bool utc) {
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    // -1 lets mktime decide whether daylight saving applies on that date; 0 would read a summer
    // time as standard time, an hour off in many zones.
    tm.tm_isdst = -1;
    const std::tm asked = tm;
    // Both calls normalise the fields in place, and that is the test: 30 February 2027 comes back
    // as 2 March, so the month differs from the one asked. An hour the clock skips comes back
    // shifted and fails in the same way.
    const std::time_t t = utc ? ::timegm(&tm) : std::mktime(&tm);
    if (t == static_cast<std::time_t>(-1) || tm.tm_year != asked.tm_year ||
        tm.tm_mon != asked.tm_mon || tm.tm_mday != asked.tm_mday || tm.tm_hour != asked.tm_hour ||
        tm.tm_min != asked.tm_min) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(t);
}

// The local midnight `days` days after the one that begins the day of `t`.
std::int64_t local_midnight_after(std::int64_t t, int days) {
    const auto at = static_cast<std::time_t>(t);
    std::tm tm{};
    ::localtime_r(&at, &tm);
    // mktime carries a day outside the month: 31 January plus 1 becomes 1 February, and the 1st
    // minus 1 becomes the last day of the month before. Stepping the calendar rather than adding
    // 86400 seconds lands on midnight even when the clock changes in between.
    tm.tm_mday += days;
    tm.tm_hour = 0;
    tm.tm_min = 0;
    tm.tm_sec = 0;
    tm.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&tm));
}

std::optional<time_span> relative(std::string_view s, std::int64_t now) {
    // "-7d": a whole number and a unit.
    if (s.size() < 3 || s[0] != '-') {
        return std::nullopt;
    }
    std::int64_t n = 0;
    const char* first = s.data() + 1;
    const char* last = s.data() + s.size() - 1;
    auto [end, ec] = std::from_chars(first, last, n);
    // The number must reach right up to the unit, so "-1.5h" is refused: the parse stops at the
    // dot.
    if (ec != std::errc() || end != last || n > 100000) {
        return std::nullopt;
    }
    std::int64_t unit = 0;
    switch (*last) {
    case 'd':
        unit = 86400;
        break;
    case 'h':
        unit = 3600;
        break;
    case 'm':
        unit = 60;
        break;
    default:
        return std::nullopt;
    }
    // An instant, so start and end are equal: "-2h" gives now - 7200 for both.
    const std::int64_t t = now - n * unit;
    return time_span{t, t};
}

} // namespace

std::optional<time_span> parse_time_words(std::string_view s, std::int64_t now) {
    if (s == "now") {
        return time_span{now, now};
    }
    if (s == "today" || s == "yesterday") {
        // "yesterday" runs from midnight -1 to midnight 0, so its exclusive end is exactly the
        // start of "today".
        const int back = s == "today" ? 0 : -1;
        return time_span{local_midnight_after(now, back), local_midnight_after(now, back + 1)};
    }
    if (!s.empty() && s[0] == '-') {
        return relative(s, now);
    }
    std::size_t at = 0;
    const auto y = digits(s, at, 4);
    const bool dash1 = take(s, at, '-');
    const auto mo = digits(s, at, 2);
    const bool dash2 = take(s, at, '-');
    const auto d = digits(s, at, 2);
    if (!y || !dash1 || !mo || !dash2 || !d) {
        return std::nullopt;
    }
    int h = 0, mi = 0, sec = 0;
    std::int64_t length = 86400;
    // The " UTC" test must come first: in "2027-01-05 UTC" the space would otherwise be taken as
    // the start of a clock time, and the digits after it would fail on the "U".
    const bool timed = s.substr(at) != " UTC" && (take(s, at, ' ') || take(s, at, 'T'));
    if (timed) {
        const auto hh = digits(s, at, 2);
        const bool colon = take(s, at, ':');
        const auto mm = digits(s, at, 2);
        if (!hh || !colon || !mm) {
            return std::nullopt;
        }
        h = *hh;
        mi = *mm;
        // The span is as long as the last unit typed: "09:00" covers 60 seconds, "09:00:30" covers
        // one.
        length = 60;
        if (take(s, at, ':')) {
            const auto ss = digits(s, at, 2);
            if (!ss) {
                return std::nullopt;
            }
            sec = *ss;
            length = 1;
        }
    }
    const std::string_view rest = s.substr(at);
    const bool utc = rest == "Z" || rest == " UTC" || rest == "UTC";
    if (!utc && !rest.empty()) {
        return std::nullopt;
    }
    if (!timed && utc && rest == "Z") {
        return std::nullopt; // "Z" belongs to a time of day
    }
    if (h > 23 || mi > 59 || sec > 59) {
        return std::nullopt;
    }
    const auto start = moment(*y, *mo, *d, h, mi, sec, utc);
    if (!start) {
        return std::nullopt;
    }
    if (!timed) {
        // A local day is not always 24 hours long: it ends at the next midnight.
        return time_span{*start, utc ? *start + 86400 : local_midnight_after(*start, 1)};
    }
    return time_span{*start, *start + length};
}

} // namespace qorlum
