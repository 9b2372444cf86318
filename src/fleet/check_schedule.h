// When a player checks its channel next: every interval with a spread of ±20 %, so ten
// thousand shops subscribed at the same minute do not all ask at once; after a failed check
// sooner, doubling from a minute up to an hour, with the same spread. Plain functions of a
// random number the caller draws, so they can be tested at their bounds.
#pragma once

#include <chrono>
#include <cstdint>

namespace qorlum::fleet {

inline constexpr std::chrono::seconds first_retry{60};
inline constexpr std::chrono::seconds longest_retry{3600};

// `nominal` spread by ±20 %: `random` picks the point (any 32-bit value, uniform).
std::chrono::milliseconds spread(std::chrono::milliseconds nominal, std::uint32_t random);

// The wait before the next check after `interval`.
std::chrono::milliseconds next_check_delay(std::chrono::seconds interval, std::uint32_t random);

// The wait after the `failures`-th failed check in a row (1 for the first): a minute, doubled
// each time, spread, and never more than an hour.
std::chrono::milliseconds retry_delay(int failures, std::uint32_t random);

// The wait after a check: the retry after `failures` failed checks in a row, or the interval
// after one that went well (failures 0). What a running player arms its timer with.
std::chrono::milliseconds delay_after_check(std::chrono::seconds interval, int failures,
                                            std::uint32_t random);

} // namespace qorlum::fleet
