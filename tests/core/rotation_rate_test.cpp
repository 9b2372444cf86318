/*
 * Checks how a message's importance, schedule and override turn into the rate shown, and how the
 * three rate commands change those fields. Small builders make messages that are eligible, outside
 * their window or carrying every bonus, all judged at one fixed moment. One table checks the
 * display alone; the other applies a series of clicks to a single message and checks its fields
 * and displayed rate after each. No real clock is read, so the results don't depend on the time of
 * the run.
 */
#include "playback/rotation_rate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qorlum {
namespace {

// A Wednesday at 10:00; the message fields below are set relative to it.
constexpr std::int32_t now = 1'700'000'000;
constexpr std::int32_t day = 86400;
// 600 is ten o'clock in minutes since midnight, and 0x08 is the bit for the current weekday, to be
// matched against a message's weekday mask.
const clock_snapshot at_ten{now, 0x08, 600, 100};

// Eligible all day, every day, with no bonus.
mes_blk plain(std::uint8_t importance) {
    mes_blk e;
    // A slot of -1 means no audio, which makes a message inactive whatever else it says, so the
    // builder has to set a real one.
    e.slot = 0;
    e.importance = importance;
    return e;
}

// Outside its daily window (00:00 to 08:00, long enough for no window bonus).
mes_blk out_of_window(std::uint8_t importance, std::uint8_t override_value = follow_schedule) {
    mes_blk e = plain(importance);
    // The window ends at minute 480, two hours before the test's minute 600.
    e.to_minute = 480;
    e.override = override_value;
    return e;
}

// Every bonus: expires and commenced within 14 days, three weekdays, a two-hour window.
mes_blk all_bonuses(std::uint8_t importance) {
    mes_blk e = plain(importance);
    e.commence = now - day;
    e.expiry = now + day;
    // Has three weekday bits, among them today's 0x08, and the window 540 to 660 contains 600. The
    // message earns its bonuses while staying eligible.
    e.weekdays = 0x0E;
    e.from_minute = 540;
    e.to_minute = 660;
    return e;
}

mes_blk with_expiry(mes_blk e, std::int32_t expiry) {
    e.expiry = expiry;
    return e;
}

mes_blk with_override(mes_blk e, std::uint8_t value) {
    e.override = value;
    return e;
}

struct display_case {
    const char* name;
    mes_blk entry;
    rotation_rate shown;
};

// The boundary lies between 85 and 86. An importance of 72 is normal by itself and becomes high
// once a near expiry adds its bonus, so the rate follows the weight and not the bare importance.
// Forcing a message on makes it eligible but doesn't choose the rate: 40 still shows normal and 90
// high.
const display_case kDisplayCases[] = {
    {"importance_85_normal", plain(85), rotation_rate::normal},
    {"importance_86_high", plain(86), rotation_rate::high},
    {"importance_72_normal", plain(72), rotation_rate::normal},
    {"importance_72_expiring_in_10_days_high", with_expiry(plain(72), now + 10 * day),
     rotation_rate::high},
    {"forced_inactive_inside_schedule", with_override(plain(200), forced_inactive),
     rotation_rate::inactive},
    {"forced_active_outside_schedule_normal", out_of_window(40, forced_active),
     rotation_rate::normal},
    {"forced_active_outside_schedule_high", out_of_window(90, forced_active), rotation_rate::high},
    {"outside_schedule", out_of_window(200), rotation_rate::inactive},
};

class displayed_rate_test : public testing::TestWithParam<display_case> {};

TEST_P(displayed_rate_test, shows_the_rate_of_the_weight) {
    EXPECT_EQ(displayed_rate(GetParam().entry, at_ten), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(cases, displayed_rate_test, testing::ValuesIn(kDisplayCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Shares its name with the parameterised suite without a clash, because those tests carry the
// "cases/" prefix.
TEST(displayed_rate_test, a_message_without_audio_is_inactive_even_when_forced) {
    mes_blk e = with_override(plain(90), forced_active);
    e.slot = -1;
    EXPECT_EQ(displayed_rate(e, at_ten), rotation_rate::inactive);
}

enum class command { inactive, normal, high };

// The expected fields after one click, together with the rate then displayed.
struct step {
    command click;
    std::uint8_t override_after;
    std::uint8_t importance_after;
    rotation_rate shown;
};

struct command_case {
    const char* name;
    mes_blk entry;
    std::vector<step> steps;
};

// A click that finds the wanted rate already shown leaves importance alone, as at 85 and 86;
// otherwise it aims at 75 or 95. With bonuses of 80, normal would need 75 - 80 = -5, so importance
// stops at 0. Outside the schedule the first click forces the message on and a repeat returns it
// to the schedule. A repeated high also raises importance, from 95 to 190, and 200 only reaches
// the byte's limit of 255.
const command_case kCommandCases[] = {
    {"eligible_72_high_normal_inactive_inactive",
     plain(72),
     {{command::high, follow_schedule, 95, rotation_rate::high},
      {command::normal, follow_schedule, 75, rotation_rate::normal},
      {command::inactive, forced_inactive, 75, rotation_rate::inactive},
      {command::inactive, follow_schedule, 75, rotation_rate::normal}}},
    {"outside_schedule_high_forces_on",
     out_of_window(20),
     {{command::high, forced_active, 95, rotation_rate::high},
      {command::high, follow_schedule, 190, rotation_rate::inactive}}},
    {"bonuses_of_80_normal_lowers_to_zero",
     all_bonuses(100),
     {{command::normal, follow_schedule, 0, rotation_rate::normal}}},
    {"forced_active_outside_schedule_high_follows_schedule",
     out_of_window(200, forced_active),
     {{command::high, follow_schedule, 255, rotation_rate::inactive}}},
    {"normal_at_85_keeps_importance",
     plain(85),
     {{command::normal, follow_schedule, 85, rotation_rate::normal}}},
    {"high_at_86_keeps_importance",
     plain(86),
     {{command::high, follow_schedule, 86, rotation_rate::high}}},
    {"outside_schedule_normal_forces_on_and_back",
     out_of_window(120),
     {{command::normal, forced_active, 75, rotation_rate::normal},
      {command::normal, follow_schedule, 75, rotation_rate::inactive}}},
    {"outside_schedule_inactive_follows_schedule",
     out_of_window(50, forced_inactive),
     {{command::inactive, follow_schedule, 50, rotation_rate::inactive}}},
};

class rate_command_test : public testing::TestWithParam<command_case> {};

TEST_P(rate_command_test, each_click_acts_on_the_state_it_finds) {
    // Works on a copy, since the parameter is const. The copy lives through all the steps, so each
    // click starts from what the previous one left and the order of a row's steps matters.
    mes_blk e = GetParam().entry;
    int n = 0;
    for (const step& s : GetParam().steps) {
        switch (s.click) {
        case command::inactive:
            rate_inactive(e, at_ten);
            break;
        case command::normal:
            rate_normal(e, at_ten);
            break;
        case command::high:
            rate_high(e, at_ten);
            break;
        }
        // Numbers clicks from 1 in failure messages; the trace lasts for this pass of the loop
        // only.
        SCOPED_TRACE("after click " + std::to_string(++n));
        EXPECT_EQ(e.override, s.override_after);
        EXPECT_EQ(e.importance, s.importance_after);
        EXPECT_EQ(displayed_rate(e, at_ten), s.shown);
    }
}

INSTANTIATE_TEST_SUITE_P(cases, rate_command_test, testing::ValuesIn(kCommandCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace qorlum
