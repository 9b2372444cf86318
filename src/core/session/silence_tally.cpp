#include "session/silence_tally.h"

#include <algorithm>
#include <ctime>

namespace qorlum {

std::int64_t local_midnight(std::int64_t t) {
    const auto at = static_cast<std::time_t>(t);
    std::tm tm{};
    if (::localtime_r(&at, &tm) == nullptr) {
        return t - t % 86400;
    }
    tm.tm_hour = 0;
    tm.tm_min = 0;
    tm.tm_sec = 0;
    tm.tm_isdst = -1; // midnight may be in other daylight time than `t`
    const std::time_t midnight = std::mktime(&tm);
    return midnight == static_cast<std::time_t>(-1) || midnight > at ? t - t % 86400 : midnight;
}

void silence_tally::begin(std::int64_t now, std::int64_t midnight) {
    if (since) {
        return;
    }
    seconds = today(now, midnight);
    day = midnight;
    since = now;
}

void silence_tally::end(std::int64_t now, std::int64_t midnight) {
    if (!since) {
        return;
    }
    seconds = today(now, midnight);
    day = midnight;
    since.reset();
}

std::int64_t silence_tally::today(std::int64_t now, std::int64_t midnight) const {
    std::int64_t total = day == midnight ? seconds : 0;
    if (since) {
        // A clock set back leaves the count as it was, never below.
        total += std::max<std::int64_t>(now - std::max(*since, midnight), 0);
    }
    return total;
}

} // namespace qorlum
