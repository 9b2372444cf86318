/*
 * Turns an interval or a count of failures into a wait, with delay_after_check choosing the branch
 * and both branches passing through spread.
 */
#include "fleet/check_schedule.h"

#include <algorithm>

namespace qorlum::fleet {

std::chrono::milliseconds spread(std::chrono::milliseconds nominal, std::uint32_t random) {
    // 800 to 1200 per mille, in integers: 401 equal steps.
    const std::int64_t permille = 800 + static_cast<std::int64_t>(random % 401);
    return std::chrono::milliseconds(nominal.count() * permille / 1000);
}

std::chrono::milliseconds next_check_delay(std::chrono::seconds interval, std::uint32_t random) {
    return spread(interval, random);
}

std::chrono::milliseconds retry_delay(int failures, std::uint32_t random) {
    std::chrono::milliseconds nominal = first_retry;
    for (int i = 1; i < failures && nominal < longest_retry; ++i) {
        nominal *= 2;
    }
    // Doubling can overshoot: seven failures give 3840 s, cut here to 3600 s.
    nominal = std::min<std::chrono::milliseconds>(nominal, longest_retry);
    // Capped again after the spread, which could turn 3600 s into 4320 s; at the cap, waits
    // therefore run from 2880 s to 3600 s.
    return std::min<std::chrono::milliseconds>(spread(nominal, random), longest_retry);
}

std::chrono::milliseconds delay_after_check(std::chrono::seconds interval, int failures,
                                            std::uint32_t random) {
    return failures > 0 ? retry_delay(failures, random) : next_check_delay(interval, random);
}

} // namespace qorlum::fleet
