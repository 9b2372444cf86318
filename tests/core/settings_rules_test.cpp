// The settings' rules: the level edit's text read as atoi reads it and clamped, and the stored
// output device index checked against the device it was chosen for.
#include "temp_dir.h"

#include "dialogs/settings_rules.h"
#include "library/staged_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace qorlum {
namespace {

// Three stages of one reading: `number` is the parsed value, `shown` is that value held to 0..255,
// and `level` is `shown` capped at 100. A negative number goes to the upper end, not to 0, so "-5"
// gives -5, then 255, then 100, while "-0" stays 0 throughout.
struct level_case {
    const char* text;
    int number;
    int shown;
    int level;
};

// Blanks and signs use up the three characters too: "1000" is cut to "100", and "   7" is cut to
// its blanks and reads as 0.
const level_case kLevelCases[] = {
    {"50", 50, 50, 50},     {"0", 0, 0, 0},         {"100", 100, 100, 100},
    {"150", 150, 150, 100}, {"255", 255, 255, 100}, {"256", 256, 255, 100},
    {"300", 300, 255, 100}, {"999", 999, 255, 100}, {"-5", -5, 255, 100},
    {"-99", -99, 255, 100}, {"-0", 0, 0, 0},        {"+7", 7, 7, 7},
    {"  5", 5, 5, 5},       {" 42", 42, 42, 42},    {"\t9", 9, 9, 9},
    {"abc", 0, 0, 0},       {"", 0, 0, 0},          {"   ", 0, 0, 0},
    {"1a2", 1, 1, 1},       {"- 5", 0, 0, 0},       {"--5", 0, 0, 0},
    {"+-5", 0, 0, 0},       {"4 2", 4, 4, 4},       {"1000", 100, 100, 100}, // 3 characters
    {"   7", 0, 0, 0},      {"12\xE9", 12, 12, 12},
};

TEST(settings_rules, the_level_text_is_read_as_atoi_reads_its_first_three_characters) {
    for (const level_case& c : kLevelCases) {
        EXPECT_EQ(level_number(c.text), c.number) << '"' << c.text << '"';
        const level_entry e = read_level_edit(c.text);
        EXPECT_EQ(e.shown, c.shown) << '"' << c.text << '"';
        EXPECT_EQ(e.level, c.level) << '"' << c.text << '"';
    }
}

// `remembered` has two empty forms, nullopt for no stored key and "" for no device chosen; with
// either, the stored index is expected back unchanged.
struct device_case {
    const char* name;
    int stored;
    std::optional<std::string> remembered;
    int checked;
};

// "pulse" stands at both 2 and 4, so a lookup by key alone can't tell the two apart; the expected
// indices below depend on this order.
const std::vector<std::string> kKeys = {"default", "hw:CARD=USB,DEV=0", "pulse",
                                        "hw:CARD=PCH,DEV=0", "pulse"};

// A stored index whose own key matches wins over an earlier equal key: 4 stays 4, but 0 holds
// "default" and so moves to the first "pulse", 2. A stored -1 stays even though "pulse" is listed.
const device_case kDeviceCases[] = {
    {"names_agree", 3, "hw:CARD=PCH,DEV=0", 3},
    {"a_card_plugged_in_before_moved_it", 1, "hw:CARD=PCH,DEV=0", 3},
    {"the_first_of_equal_keys", 0, "pulse", 2},
    {"the_stored_one_of_equal_keys_stays", 4, "pulse", 4},
    {"a_remembered_device_that_is_gone", 1, "hw:CARD=Gone,DEV=0", 1},
    {"nothing_remembered", 1, std::nullopt, 1},
    {"none_remembered", 1, "", 1},
    {"stored_none", -1, "pulse", -1},
    {"stored_past_the_list", 9, "pulse", 2},
    {"stored_past_the_list_remembered_gone", 9, "x", 9},
};

TEST(settings_rules, a_stored_index_follows_the_device_it_was_chosen_for) {
    for (const device_case& c : kDeviceCases) {
        EXPECT_EQ(checked_output_device(c.stored, c.remembered, kKeys), c.checked) << c.name;
    }
}

TEST(settings_rules, the_remembered_key_is_replaced_whole_or_not_at_all) {
    test::temp_dir dir;
    EXPECT_EQ(remembered_output(dir.path()), std::nullopt);
    ASSERT_TRUE(remember_output(dir.path(), "hw:CARD=PCH,DEV=0"));
    EXPECT_EQ(remembered_output(dir.path()), "hw:CARD=PCH,DEV=0");
    ASSERT_TRUE(remember_output(dir.path(), ""));
    EXPECT_EQ(remembered_output(dir.path()), ""); // none chosen
    ASSERT_TRUE(remember_output(dir.path(), "pulse"));

    // A write that cannot finish leaves the key that was there and no temporary file.
    const auto temp = per_process_name(dir.path() / (std::string(devices_file_name) + ".tmp"));
    // A directory occupying the temporary file's name keeps a file from being opened there, which
    // forces the write to fail.
    std::filesystem::create_directory(temp);
    EXPECT_FALSE(remember_output(dir.path(), "default"));
    EXPECT_EQ(remembered_output(dir.path()), "pulse");
    // The directory has to go before the next call, so that the line break in the key is the only
    // cause of that failure, and so the final listing finds just the devices file.
    std::filesystem::remove(temp);
    EXPECT_FALSE(remember_output(dir.path(), "two\nlines"));
    EXPECT_EQ(remembered_output(dir.path()), "pulse");
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        EXPECT_EQ(entry.path().filename(), devices_file_name);
    }
}

TEST(settings_rules, a_file_cut_short_remembers_nothing) {
    test::temp_dir dir;
    // The unnamed stream closes at the end of this statement, so the text is on disk before the
    // read. It has no line end, and the partial key must not be returned as if whole.
    std::ofstream(dir.path() / devices_file_name) << "hw:CARD=PC";
    EXPECT_EQ(remembered_output(dir.path()), std::nullopt);
}

} // namespace
} // namespace qorlum
