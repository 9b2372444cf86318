// The clock snapshot every scheduling decision looks at, the schedule test `eligible` and the
// rotation `weight` of a message.
//
// The snapshot changes only through `clock_update`; between two updates every caller sees the
// same values, so one scheduler run is consistent even when the second changes meanwhile.
#pragma once

#include "library/records.h"

#include <cstdint>

namespace qorlum {

struct clock_snapshot {
    std::int32_t now = 0;
    std::uint8_t weekday_bit = 0;      // 1 << local weekday, Sunday = bit 0
    std::int16_t minute_of_day = 1440; // larger than any real minute until the first update
    std::int16_t day_number = 0;       // month index * 31 + day of month - 1
};

// Refreshes the snapshot to time t (seconds since 1970), broken down in local time (TZ).
// The day number is recomputed only when the minute of the day goes backwards.
void clock_update(clock_snapshot& clock, std::int32_t t);

bool eligible(const schedule_block& r, const clock_snapshot& clock);

// 0 when not eligible, otherwise importance plus the bonuses: 0..335.
std::uint16_t weight(const mes_blk& r, const clock_snapshot& clock);

// Signed 32-bit time arithmetic that wraps as the stored fields do, without overflow UB.
inline std::int32_t add_wrapping(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

// now + interval for a positive interval, as a due time: a result past the 32-bit range is
// never reached, so it becomes time_never instead of wrapping into the past.
inline std::int32_t due_after(std::int32_t now, std::int32_t interval) {
    const std::int64_t due = static_cast<std::int64_t>(now) + interval;
    return due >= time_never ? time_never : static_cast<std::int32_t>(due);
}

} // namespace qorlum
