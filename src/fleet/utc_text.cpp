/*
 * Turns epoch seconds into a UTC line, reads an HTTP date back into epoch seconds, and words the
 * warning for a shop clock that is far off. The functions share no state and can be called in any
 * order; text that does not parse gives nullopt.
 */
#include "fleet/utc_text.h"

#include <array>
#include <charconv>
#include <chrono>

#include <ctime>

namespace qorlum::fleet {

std::string utc_text(std::int64_t epoch) {
    const auto t = static_cast<std::time_t>(epoch);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &tm);
    return text;
}

namespace {

// from_chars stops at the first character that is no digit, so the end must be the field's end:
// "1x" and " 7" are both refused.
std::optional<int> number(std::string_view text) {
    int v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc{} || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return v;
}

} // namespace

// The length is tested first, which keeps every fixed index and substr below it in range.
std::optional<std::int64_t> parse_http_date(std::string_view text) {
    // "Www, DD Mon YYYY HH:MM:SS GMT": fixed columns.
    if (text.size() != 29 || text.substr(3, 2) != ", " || text[7] != ' ' || text[11] != ' ' ||
        text[16] != ' ' || text[19] != ':' || text[22] != ':' || text.substr(25) != " GMT") {
        return std::nullopt;
    }
    static constexpr std::array<std::string_view, 12> months{
        "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    unsigned month = 0;
    for (unsigned m = 0; m < months.size(); ++m) {
        if (text.substr(8, 3) == months[m]) {
            month = m + 1;
        }
    }
    const auto day = number(text.substr(5, 2));
    const auto year = number(text.substr(12, 4));
    const auto hour = number(text.substr(17, 2));
    const auto minute = number(text.substr(20, 2));
    const auto second = number(text.substr(23, 2));
    // Second 60 is let through for a leap second; 23:59:60 gives the same count as the next
    // midnight.
    if (month == 0 || !day || !year || !hour || !minute || !second || *hour > 23 || *minute > 59 ||
        *second > 60) {
        return std::nullopt;
    }
    const std::chrono::year_month_day date{std::chrono::year{*year}, std::chrono::month{month},
                                           std::chrono::day{static_cast<unsigned>(*day)}};
    // sys_days would otherwise carry 31 Apr over into 1 May.
    if (!date.ok()) {
        return std::nullopt;
    }
    const auto days = std::chrono::sys_days{date}.time_since_epoch().count();
    // For 06 Nov 1994 08:49:37, 9075 days give 784080000, and the time adds 31777: 784111777.
    return std::int64_t{days} * 86400 + *hour * 3600 + *minute * 60 + *second;
}

std::string clock_skew_line(std::int64_t offset) {
    if (offset <= clock_skew_max && offset >= -clock_skew_max) {
        return {};
    }
    // Seconds are dropped, not rounded: 301 reads "5 min", 5400 "1 h 30 min".
    const std::int64_t off = offset < 0 ? -offset : offset;
    const std::string amount =
        off < 3600 ? std::to_string(off / 60) + " min"
                   : std::to_string(off / 3600) + " h " + std::to_string(off % 3600 / 60) + " min";
    // The server is ahead when the offset is positive: the shop's clock is behind it.
    return "this shop's clock is " + amount + (offset > 0 ? " behind" : " ahead of") +
           " the server's; go-live is judged on the server's time (set the clock right)";
}

} // namespace qorlum::fleet
