/*
 * Formats the seconds in the local time zone; the buffer starts as "?", which stays when
 * localtime_r fails.
 */
#include "local_time.h"

#include <ctime>

namespace qorlum::cli {

std::string local_time_text(std::int64_t epoch) {
    const auto t = static_cast<std::time_t>(epoch);
    std::tm tm{};
    char out[32] = "?";
    if (::localtime_r(&t, &tm) != nullptr) {
        std::strftime(out, sizeof out, "%Y-%m-%d %H:%M:%S", &tm);
    }
    return out;
}

} // namespace qorlum::cli
