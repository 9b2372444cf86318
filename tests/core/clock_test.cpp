// The clock snapshot's update rule, the schedule test and the message weight.
#include "core/time_zone.h"

#include "model/clock.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

namespace qorlum {
namespace {

// Seconds since 1970 of a UTC date and time.
std::int32_t utc(int year, int month, int day, int hour, int minute) {
    // Zeroes the fields not set below, seconds among them, so that the result falls on the full
    // minute.
    std::tm t{};
    // tm counts years from 1900 and months from 0, so March 2026 goes in as 126 and 2.
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    // timegm reads the fields as UTC whatever zone is set, so the inputs do not shift with a
    // case's zone. The result fits 32 bits for dates up to January 2038.
    return static_cast<std::int32_t>(timegm(&t));
}

using test::time_zone;

struct update_case {
    const char* name;
    // In this POSIX form the sign is the reverse of the usual offset. XST-10 is ten hours ahead of
    // UTC, so 14:00 on 31 January is midnight on 1 February; XST5 is five hours behind, so 04:59
    // on 1 March is 23:59 on 28 February.
    const char* tz;
    std::vector<std::int32_t> updates; // times given to clock_update, in order
    // One bit per weekday with Sunday as bit 0, so a Thursday is 1 << 4.
    std::uint8_t weekday_bit;
    std::int16_t minute_of_day;
    // Counts 31 days for every month, so a date after February has the same number in leap years
    // and others: 15 March is 2 * 31 + 14 = 76 and 31 December is 11 * 31 + 30 = 371.
    std::int16_t day_number;
};

class clock_update_test : public testing::TestWithParam<update_case> {};

// The updates build on one another, and the day number does not follow every one. Across midnight
// the minute falls from 1439 to 0 and the day becomes 31. From 31 January 10:00 to 5 February
// 11:00 the minute rises from 600 to 660, and the day stays 30 although the weekday moves on to
// Thursday.
TEST_P(clock_update_test, snapshot_after_the_updates) {
    const auto& c = GetParam();
    // Has to be in place before the first update, because the snapshot holds local time.
    time_zone tz(c.tz);
    clock_snapshot clock;
    for (std::int32_t t : c.updates) {
        clock_update(clock, t);
    }
    EXPECT_EQ(clock.now, c.updates.back());
    EXPECT_EQ(clock.weekday_bit, c.weekday_bit);
    EXPECT_EQ(clock.minute_of_day, c.minute_of_day);
    EXPECT_EQ(clock.day_number, c.day_number);
}

// 15 March 2026 is a Sunday, 31 January 2026 a Saturday, 5 February 2026 a Thursday.
INSTANTIATE_TEST_SUITE_P(
    cases, clock_update_test,
    testing::Values(
        update_case{"first_update", "UTC", {utc(2026, 3, 15, 10, 30)}, 1, 630, 76},
        update_case{"new_year", "UTC", {utc(2026, 1, 1, 0, 0)}, 1 << 4, 0, 0},
        update_case{"last_day", "UTC", {utc(2026, 12, 31, 23, 59)}, 1 << 4, 1439, 371},
        update_case{
            "across_midnight", "UTC", {utc(2026, 1, 31, 23, 59), utc(2026, 2, 1, 0, 0)}, 1, 0, 31},
        update_case{"later_day_later_time_keeps_day",
                    "UTC",
                    {utc(2026, 1, 31, 10, 0), utc(2026, 2, 5, 11, 0)},
                    1 << 4,
                    660,
                    30},
        update_case{"clock_set_back",
                    "UTC",
                    {utc(2026, 1, 31, 10, 0), utc(2026, 1, 20, 9, 0)},
                    1 << 2,
                    540,
                    19},
        update_case{"local_time_east", "XST-10", {utc(2026, 1, 31, 14, 0)}, 1, 0, 31},
        update_case{"local_time_west", "XST5", {utc(2026, 3, 1, 4, 59)}, 1 << 6, 1439, 58}),
    [](const auto& info) { return std::string(info.param.name); });

// The snapshot the schedule tests below run against: Monday 10:00, day 100.
constexpr std::int32_t kNow = 1750000000;
// The fields are set by hand and not through clock_update, so weekday, minute and day need not
// agree with kNow. This lets a case move one of them and leave the rest.
constexpr clock_snapshot kMonday{kNow, 1 << 1, 600, 100};

// A record that passes the schedule test as it stands: it has a slot, and the defaults leave the
// schedule open. The importance of 72 is the base that the weight cases add to.
mes_blk playable() {
    mes_blk r;
    r.slot = 0;
    r.importance = 72;
    return r;
}

struct eligible_case {
    const char* name;
    void (*edit)(mes_blk&);
    clock_snapshot clock;
    bool eligible;
};

class eligible_test : public testing::TestWithParam<eligible_case> {};

TEST_P(eligible_test, schedule_test) {
    const auto& c = GetParam();
    mes_blk r = playable();
    c.edit(r);
    EXPECT_EQ(eligible(r, c.clock), c.eligible);
    mus_blk m;
    // Assigning through the base reference copies just the schedule_block part of the edited
    // message, so both record types are tested with the same schedule.
    static_cast<schedule_block&>(m) = r; // the same test for music records
    EXPECT_EQ(eligible(m, c.clock), c.eligible);
}

constexpr clock_snapshot at_minute(std::int16_t m) {
    return {kNow, 1 << 1, m, 100};
}
constexpr clock_snapshot on_day(std::int16_t d) {
    return {kNow, 1 << 1, 600, d};
}

INSTANTIATE_TEST_SUITE_P(
    cases, eligible_test,
    testing::Values(
        eligible_case{"defaults", [](mes_blk&) {}, kMonday, true},
        eligible_case{"no_audio", [](mes_blk& r) { r.slot = -1; }, kMonday, false},
        eligible_case{"forced_active_without_audio",
                      [](mes_blk& r) {
                          // The slot is tested ahead of the override: a record without audio
                          // cannot be forced on.
                          r.slot = -1;
                          r.override = forced_active;
                      },
                      kMonday, false},
        eligible_case{"forced_active_before_commence",
                      [](mes_blk& r) {
                          r.override = forced_active;
                          r.commence = kNow + 1;
                      },
                      kMonday, true},
        eligible_case{"forced_active_after_expiry",
                      [](mes_blk& r) {
                          // Expiry, weekdays and minute window would each rule the record out on
                          // its own, so this shows that forced_active skips the whole schedule.
                          r.override = forced_active;
                          r.expiry = kNow;
                          r.weekdays = 0;
                          r.from_minute = r.to_minute = 0;
                      },
                      kMonday, true},
        eligible_case{"forced_inactive", [](mes_blk& r) { r.override = forced_inactive; }, kMonday,
                      false},
        eligible_case{"unknown_override_follows", [](mes_blk& r) { r.override = 3; }, kMonday,
                      true},
        eligible_case{"commence_equals_now", [](mes_blk& r) { r.commence = kNow; }, kMonday, true},
        eligible_case{"commence_next_second", [](mes_blk& r) { r.commence = kNow + 1; }, kMonday,
                      false},
        eligible_case{"commence_negative", [](mes_blk& r) { r.commence = -5; }, kMonday, true},
        eligible_case{"expiry_equals_now", [](mes_blk& r) { r.expiry = kNow; }, kMonday, false},
        eligible_case{"expiry_next_second", [](mes_blk& r) { r.expiry = kNow + 1; }, kMonday, true},
        eligible_case{"weekdays_0", [](mes_blk& r) { r.weekdays = 0; }, kMonday, false},
        eligible_case{"weekdays_only_bit_7", [](mes_blk& r) { r.weekdays = 0x80; }, kMonday, false},
        eligible_case{"weekdays_monday_only", [](mes_blk& r) { r.weekdays = 0x02; }, kMonday, true},
        eligible_case{"weekdays_all_but_monday", [](mes_blk& r) { r.weekdays = 0xFD; }, kMonday,
                      false},
        eligible_case{"empty_window", [](mes_blk& r) { r.to_minute = 0; }, at_minute(0), false},
        eligible_case{"whole_day_last_minute", [](mes_blk&) {}, at_minute(1439), true},
        eligible_case{"window_start_included",
                      [](mes_blk& r) {
                          // The window runs from from_minute up to but not including to_minute. At
                          // minute 600, a window starting at 600 is open and one ending at 600 is
                          // closed, so adjoining windows do not overlap.
                          r.from_minute = 600;
                          r.to_minute = 660;
                      },
                      at_minute(600), true},
        eligible_case{"window_end_excluded",
                      [](mes_blk& r) {
                          r.from_minute = 540;
                          r.to_minute = 600;
                      },
                      at_minute(600), false},
        eligible_case{"night_at_2359",
                      [](mes_blk& r) {
                          // A start later than the end means a window across midnight, here 22:00
                          // to 06:00. It is open from minute 1320 on or before minute 360, so 1439
                          // and 359 pass while 360 and 1319 do not.
                          r.from_minute = 1320;
                          r.to_minute = 360;
                      },
                      at_minute(1439), true},
        eligible_case{"night_at_0559",
                      [](mes_blk& r) {
                          r.from_minute = 1320;
                          r.to_minute = 360;
                      },
                      at_minute(359), true},
        eligible_case{"night_at_0600",
                      [](mes_blk& r) {
                          r.from_minute = 1320;
                          r.to_minute = 360;
                      },
                      at_minute(360), false},
        eligible_case{"night_at_2159",
                      [](mes_blk& r) {
                          r.from_minute = 1320;
                          r.to_minute = 360;
                      },
                      at_minute(1319), false},
        eligible_case{"single_day_358_on_it", [](mes_blk& r) { r.from_day = r.to_day = 358; },
                      on_day(358), true},
        eligible_case{"single_day_358_day_before", [](mes_blk& r) { r.from_day = r.to_day = 358; },
                      on_day(357), false},
        eligible_case{"single_day_358_day_after", [](mes_blk& r) { r.from_day = r.to_day = 358; },
                      on_day(359), false},
        eligible_case{"winter_on_new_year",
                      [](mes_blk& r) {
                          // The day range wraps over the new year in the same way: 341 is 11 * 31,
                          // which is 1 December, and 30 is 31 January.
                          r.from_day = 341;
                          r.to_day = 30;
                      },
                      on_day(0), true},
        eligible_case{"winter_last_day_included",
                      [](mes_blk& r) {
                          // Unlike to_minute, to_day is part of its range, so day 30 still passes
                          // and day 31, 1 February, is the first to fail. A single day can
                          // therefore be given as from_day equal to to_day.
                          r.from_day = 341;
                          r.to_day = 30;
                      },
                      on_day(30), true},
        eligible_case{"winter_over",
                      [](mes_blk& r) {
                          r.from_day = 341;
                          r.to_day = 30;
                      },
                      on_day(31), false},
        eligible_case{"winter_before",
                      [](mes_blk& r) {
                          r.from_day = 341;
                          r.to_day = 30;
                      },
                      on_day(340), false},
        eligible_case{"days_default_whole_year", [](mes_blk&) {}, on_day(371), true},
        eligible_case{"forced_inactive_wins_open_schedule",
                      [](mes_blk& r) {
                          // All the schedule fields are open here, so the refusal can come from
                          // the override alone.
                          r.override = forced_inactive;
                          r.commence = 0;
                          r.weekdays = 0xFF;
                      },
                      kMonday, false}),
    [](const auto& info) { return std::string(info.param.name); });

struct weight_case {
    const char* name;
    void (*edit)(mes_blk&);
    std::int32_t now;
    std::uint16_t weight;
};

class weight_test : public testing::TestWithParam<weight_case> {};

TEST_P(weight_test, importance_plus_bonuses) {
    const auto& c = GetParam();
    mes_blk r = playable();
    c.edit(r);
    clock_snapshot clock = kMonday;
    // Just the time moves; the weekday, minute 600 and day 100 stay those of kMonday. A case whose
    // schedule is closed at that point needs forced_active, or its weight would be 0.
    clock.now = c.now;
    EXPECT_EQ(weight(r, clock), c.weight);
}

// 14 * 86400 seconds, the limit of the higher bonus for a near expiry or a recent commence. The
// limit itself is outside: exactly two weeks earns 10, and exactly eight weeks earns nothing.
constexpr std::int32_t two_weeks = 1209600;
constexpr std::int32_t eight_weeks = 4838400;

INSTANTIATE_TEST_SUITE_P(
    cases, weight_test,
    testing::Values(
        weight_case{"plain", [](mes_blk&) {}, kNow, 72},
        weight_case{"not_eligible", [](mes_blk& r) { r.slot = -1; }, kNow, 0},
        weight_case{"example_175",
                    [](mes_blk& r) {
                        // Every bonus applies at once: 95 plus 80 gives 175. Both times are one
                        // second inside two weeks, the weekdays are Monday to Friday, and the
                        // window is 900 - 540 = 360 minutes long.
                        r.importance = 95;
                        r.expiry = kNow + two_weeks - 1;
                        r.commence = kNow - two_weeks + 1;
                        r.weekdays = 0x3E;
                        r.from_minute = 540;
                        r.to_minute = 900;
                    },
                    kNow, 175},
        weight_case{"expiry_exactly_two_weeks", [](mes_blk& r) { r.expiry = kNow + two_weeks; },
                    kNow, 82},
        weight_case{"expiry_exactly_eight_weeks", [](mes_blk& r) { r.expiry = kNow + eight_weeks; },
                    kNow, 72},
        weight_case{"commence_exactly_two_weeks_ago",
                    [](mes_blk& r) { r.commence = kNow - two_weeks; }, kNow, 82},
        weight_case{"commence_exactly_eight_weeks_ago",
                    [](mes_blk& r) { r.commence = kNow - eight_weeks; }, kNow, 72},
        weight_case{"weekdays_with_bit_7_unrestricted", [](mes_blk& r) { r.weekdays = 0xFF; }, kNow,
                    72},
        weight_case{"window_420_no_bonus",
                    [](mes_blk& r) {
                        // 900 - 480 = 420 minutes is the shortest window without a bonus; one
                        // minute less, in the next case, adds 15 and gives 87.
                        r.from_minute = 480;
                        r.to_minute = 900;
                    },
                    kNow, 72},
        weight_case{"window_419",
                    [](mes_blk& r) {
                        r.from_minute = 481;
                        r.to_minute = 900;
                    },
                    kNow, 87},
        weight_case{"night_window_480",
                    [](mes_blk& r) {
                        // The length is taken across midnight: 1440 - 1320 + 360 = 480 minutes,
                        // too long for the bonus. The override is there because 10:00 is outside
                        // the window, and it adds no weight itself.
                        r.override = forced_active;
                        r.from_minute = 1320;
                        r.to_minute = 360;
                    },
                    kNow, 72},
        weight_case{"night_window_410",
                    [](mes_blk& r) {
                        // 1440 - 1400 + 370 = 410 minutes, which is under 420 and so earns the 15.
                        r.override = forced_active;
                        r.from_minute = 1400;
                        r.to_minute = 370;
                    },
                    kNow, 87},
        weight_case{"forced_active_expired_keeps_bonus",
                    [](mes_blk& r) {
                        // An expiry already past still counts as less than two weeks away, so a
                        // forced record keeps that bonus of 25: 72 + 25 = 97.
                        r.override = forced_active;
                        r.expiry = kNow - 1;
                    },
                    kNow, 97},
        weight_case{"maximum_335",
                    [](mes_blk& r) {
                        // Without the override, the expiry, the empty weekdays and the empty
                        // window would each bring the weight to 0. With it, the highest importance
                        // and all bonuses give 255 + 80 = 335, which is more than eight bits hold.
                        r.override = forced_active;
                        r.importance = 255;
                        r.commence = kNow;
                        r.expiry = kNow;
                        r.weekdays = 0;
                        r.to_minute = 0;
                    },
                    kNow, 335},
        // Times are summed as signed 32-bit values: near the end of the range they wrap.
        weight_case{"sums_wrap_at_the_end_of_time", [](mes_blk&) {}, time_never - 100, 72}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace qorlum
