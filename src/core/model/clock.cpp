/*
 * Keeps the clock snapshot and judges schedules against it. `clock_update` breaks a time down into
 * weekday, minute and day; `eligible` tests a schedule against those fields, and `weight` builds
 * on it to rank a message. Both judges read only the snapshot, so it must be updated before they
 * are asked.
 */
#include "model/clock.h"

#include <ctime>

namespace qorlum {

void clock_update(clock_snapshot& clock, std::int32_t t) {
    if (t == clock.now) {
        return;
    }
    clock.now = t;
    std::time_t tt = t;
    std::tm local{};
    if (localtime_r(&tt, &local) == nullptr) {
        return;
    }
    clock.weekday_bit = static_cast<std::uint8_t>(1u << local.tm_wday);
    auto m = static_cast<std::int16_t>(local.tm_hour * 60 + local.tm_min);
    // Must compare with the old minute, so that is overwritten last. Passing midnight takes 1439
    // to 0 and renews the day; the initial 1440 forces this on the first update. March 1 gives 2 *
    // 31 + 1 - 1 = 62.
    if (m < clock.minute_of_day) {
        clock.day_number = static_cast<std::int16_t>(local.tm_mon * 31 + local.tm_mday - 1);
    }
    clock.minute_of_day = m;
}

bool eligible(const schedule_block& r, const clock_snapshot& c) {
    if (r.slot < 0) {
        return false;
    }
    if (r.override == forced_active) {
        return true;
    }
    if (!(r.commence <= c.now && c.now < r.expiry)) {
        return false;
    }
    if ((r.weekdays & c.weekday_bit) == 0) {
        return false;
    }
    // The end minute is excluded, and a start after the end wraps past midnight: 1320 to 360 holds
    // at 23:00 (1380) and 05:00 (300) but not at noon (720). Equal minutes give an empty window.
    bool in_window = r.from_minute <= r.to_minute
                         ? r.from_minute <= c.minute_of_day && c.minute_of_day < r.to_minute
                         : c.minute_of_day >= r.from_minute || c.minute_of_day < r.to_minute;
    if (!in_window) {
        return false;
    }
    // Unlike the minutes, the last day is included; a start after the end wraps past the new year.
    bool in_days = r.from_day <= r.to_day ? r.from_day <= c.day_number && c.day_number <= r.to_day
                                          : c.day_number >= r.from_day || c.day_number <= r.to_day;
    if (!in_days) {
        return false;
    }
    return r.override != forced_inactive;
}

std::uint16_t weight(const mes_blk& r, const clock_snapshot& c) {
    constexpr std::int32_t two_weeks = 1209600;
    constexpr std::int32_t eight_weeks = 4838400;
    if (!eligible(r, c)) {
        return 0;
    }
    int w = r.importance;
    if (add_wrapping(c.now, two_weeks) > r.expiry) {
        w += 25;
    } else if (add_wrapping(c.now, eight_weeks) > r.expiry) {
        w += 10;
    }
    if (add_wrapping(c.now, -two_weeks) < r.commence) {
        w += 25;
    } else if (add_wrapping(c.now, -eight_weeks) < r.commence) {
        w += 10;
    }
    if ((r.weekdays & 0x7F) != 0x7F) {
        w += 15;
    }
    // A window from 1320 to 360 is 360 + 1440 - 1320 = 480 minutes long, too long for the bonus.
    auto window = static_cast<std::int16_t>(r.from_minute <= r.to_minute
                                                ? r.to_minute - r.from_minute
                                                : r.to_minute + 1440 - r.from_minute);
    if (window < 420) {
        w += 15;
    }
    return static_cast<std::uint16_t>(w);
}

} // namespace qorlum
