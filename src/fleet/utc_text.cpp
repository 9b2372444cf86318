/*
 * Formats epoch seconds as UTC text; gmtime_r fills a local struct, so concurrent calls share no
 * buffer.
 */
#include "fleet/utc_text.h"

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

} // namespace qorlum::fleet
