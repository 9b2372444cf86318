// The changes to a programme both the player and the tool make: the level's cap and the device
// index's range, and the order a change with a device key is saved in.
#include "temp_dir.h"

#include "dialogs/settings_rules.h"
#include "model/program.h"
#include "session/program_edits.h"

#include <gtest/gtest.h>

namespace qorlum {
namespace {

// Each test opens a program over its own temporary directory with a clock that never moves,
// applies an edit and compares the result with what the program or directory then holds. Tables
// drive the level and save cases. The save cases watch the remembered output key twice: inside the
// callback that stands in for the state save, and again after save_change returns.
std::int32_t fixed_now() {
    return 1'800'000'000;
}

struct level_case {
    int given;
    int stored;
};

// Both sides of each bound: 100 stays, 101 and 255 become 100, -3 becomes 0.
const level_case kLevels[] = {{0, 0}, {40, 40}, {100, 100}, {101, 100}, {255, 100}, {-3, 0}};

class on_hold_level : public testing::TestWithParam<level_case> {};

TEST_P(on_hold_level, is_stored_capped_at_full_volume) {
    test::temp_dir dir;
    program p(dir.path(), fixed_now);
    EXPECT_EQ(set_on_hold_level(p, GetParam().given), GetParam().stored);
    EXPECT_EQ(p.settings.on_hold_level, GetParam().stored);
}

INSTANTIATE_TEST_SUITE_P(program_edits, on_hold_level, testing::ValuesIn(kLevels));

TEST(program_edits, a_device_index_stays_within_what_the_state_holds) {
    test::temp_dir dir;
    program p(dir.path(), fixed_now);
    EXPECT_EQ(set_output_device_index(p, 3), 3);
    EXPECT_EQ(set_output_device_index(p, 400), 127);
    EXPECT_EQ(set_output_device_index(p, -9), -1);
    EXPECT_EQ(p.settings.output_device, -1);
}

TEST(program_edits, a_message_past_the_table_is_no_change) {
    test::temp_dir dir;
    program p(dir.path(), fixed_now);
    const int index = add_user_message(p);
    // Must stop the test here: a negative index cast to size_t would reach far outside the table.
    ASSERT_GE(index, 0);
    mes_blk edited = p.messages.items[static_cast<std::size_t>(index)];
    edited.expiry = 12345;
    EXPECT_TRUE(commit_message(p, index, edited));
    EXPECT_EQ(p.messages.items[static_cast<std::size_t>(index)].expiry, 12345);
    // count is one past the last used entry, the first index to be refused.
    EXPECT_FALSE(commit_message(p, p.messages.count, edited));
}

struct save_case {
    const char* name;
    bool state_saves;
    key_after_failed_state after;
    save_outcome outcome;
    const char* key_after; // the key beside the state once the save ended
};

// The first case asks for restored yet ends with "hw:new": the choice matters only when the state
// save fails.
const save_case kSaves[] = {
    {"saved", true, key_after_failed_state::restored, save_outcome::saved, "hw:new"},
    {"state_fails_key_kept", false, key_after_failed_state::kept, save_outcome::state_failed,
     "hw:new"},
    {"state_fails_key_restored", false, key_after_failed_state::restored,
     save_outcome::state_failed, "hw:old"},
};

class save_change_order : public testing::TestWithParam<save_case> {};

TEST_P(save_change_order, writes_the_key_first_and_undoes_it_only_when_asked) {
    const save_case& c = GetParam();
    test::temp_dir dir;
    program p(dir.path(), fixed_now);
    // A different key beforehand lets the final check tell a restored key from a kept one.
    ASSERT_TRUE(remember_output(dir.path(), "hw:old"));
    // Stays empty if the callback never runs, which fails the comparison with "hw:new".
    std::optional<std::string> key_when_state_saved;
    const auto outcome = save_change(
        p, std::string("hw:new"),
        [&](program&) {
            key_when_state_saved = remembered_output(dir.path());
            return c.state_saves;
        },
        c.after);
    EXPECT_EQ(outcome, c.outcome);
    EXPECT_EQ(key_when_state_saved, "hw:new");
    EXPECT_EQ(remembered_output(dir.path()), c.key_after);
}

// The names become test name suffixes, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(program_edits, save_change_order, testing::ValuesIn(kSaves),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace qorlum
