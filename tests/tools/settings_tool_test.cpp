// qorlum-tool settings, run as the program it is: the settings and the device list shown, the
// level stored through the level edit's rules, the device stored with the key the player finds
// it again by, and the bad calls refused in one line with nothing written.
#include "temp_dir.h"
#include "tool_run_support.h"

#include "dialogs/settings_rules.h"
#include "model/program.h"
#include "state/state_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>

namespace qorlum {
namespace {

using test::temp_dir;
namespace fs = std::filesystem;

// An installation whose state says level 60 and no output device.
void seed(const fs::path& dir) {
    program p(dir);
    p.settings.on_hold_level = 60;
    p.settings.output_device = -1;
    ASSERT_TRUE(save_state(p));
}

settings_block stored(const fs::path& dir) {
    program p(dir);
    EXPECT_EQ(load_state(p), state_origin::file);
    return p.settings;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        out.push_back(line);
    }
    return out;
}

TEST(settings_tool, shows_the_settings_and_the_device_list_and_writes_nothing) {
    temp_dir dir, scratch;
    const auto before = test::snapshot(dir.path());
    const auto r = test::run_tool({"settings", dir.path()}, scratch.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const auto out = lines(r.out);
    ASSERT_GE(out.size(), 3u) << r.out;
    EXPECT_EQ(out[0], "on_hold_level\t75"); // the defaults: no state file yet
    EXPECT_EQ(out[1], "output_device\t0");
    EXPECT_EQ(out[2].rfind("* 0\tdefault\t", 0), 0u) << out[2]; // the device played on
    for (std::size_t i = 3; i < out.size(); ++i) {
        EXPECT_EQ(out[i].rfind("  " + std::to_string(i - 2) + '\t', 0), 0u) << out[i];
    }
    EXPECT_EQ(test::snapshot(dir.path()), before);
}

struct level_case {
    const char* given;
    int level;
};

class settings_level : public testing::TestWithParam<level_case> {};

TEST_P(settings_level, is_stored_as_given) {
    temp_dir dir, scratch;
    seed(dir.path());
    const auto r =
        test::run_tool({"settings", dir.path(), "--level", GetParam().given}, scratch.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(stored(dir.path()).on_hold_level, GetParam().level);
    EXPECT_EQ(stored(dir.path()).output_device, -1); // the device is left as it was
    EXPECT_EQ(lines(r.out).at(0), "on_hold_level\t" + std::to_string(GetParam().level));
    EXPECT_FALSE(fs::exists(dir.path() / devices_file_name));
}

INSTANTIATE_TEST_SUITE_P(cases, settings_level,
                         testing::Values(level_case{"50", 50}, level_case{"100", 100},
                                         level_case{"007", 7}, level_case{"0", 0}),
                         [](const auto& info) { return "case_" + std::to_string(info.index); });

class settings_device : public testing::TestWithParam<const char*> {};

TEST_P(settings_device, is_stored_with_its_key) {
    temp_dir dir, scratch;
    seed(dir.path());
    const auto r = test::run_tool({"settings", dir.path(), "--device", GetParam()}, scratch.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(stored(dir.path()).output_device, 0);
    EXPECT_EQ(stored(dir.path()).on_hold_level, 60);
    EXPECT_EQ(remembered_output(dir.path()), "default");
    EXPECT_EQ(lines(r.out).at(1), "output_device\t0");
}

// By index and by PCM name.
INSTANTIATE_TEST_SUITE_P(cases, settings_device, testing::Values("0", "default"));

TEST(settings_tool, shows_the_device_the_player_will_play_on) {
    temp_dir dir, scratch;
    {
        program p(dir.path());
        p.settings.output_device = 100; // past the list: a device that was once there
        ASSERT_TRUE(save_state(p));
    }
    ASSERT_TRUE(remember_output(dir.path(), "default"));
    const auto r = test::run_tool({"settings", dir.path()}, scratch.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(lines(r.out).at(1), "output_device\t0");
    EXPECT_EQ(lines(r.out).at(2).rfind("* 0\t", 0), 0u);
}

// "@" stands for the installation directory of the case.
struct bad_call {
    const char* name;
    std::vector<std::string> args;
    const char* says;
};

const bad_call kBadCalls[] = {
    {"no_directory", {"settings"}, "bad arguments"},
    {"two_directories", {"settings", "@", "@"}, "bad arguments"},
    {"level_without_value", {"settings", "@", "--level"}, "bad arguments"},
    {"device_without_value", {"settings", "@", "--device"}, "bad arguments"},
    {"level_longer_than_the_edit", {"settings", "@", "--level", "1000"}, "not a number"},
    // What the dialog would read as 0 or clamp to 100 is a typo on a command line: refused,
    // the stored level left as it was.
    {"level_not_a_number", {"settings", "@", "--level", "abc"}, "not a number"},
    {"level_digits_then_text", {"settings", "@", "--level", "5x"}, "not a number"},
    {"level_empty", {"settings", "@", "--level", ""}, "not a number"},
    {"level_above_100", {"settings", "@", "--level", "150"}, "not a number"},
    {"level_negative", {"settings", "@", "--level", "-5"}, "not a number"},
    {"level_with_a_blank", {"settings", "@", "--level", " 7"}, "not a number"},
    {"unknown_device", {"settings", "@", "--device", "no-such-pcm"}, "no such sound device"},
    {"index_past_the_list", {"settings", "@", "--device", "127"}, "no such sound device"},
    {"negative_index", {"settings", "@", "--device", "-1"}, "no such sound device"},
    {"not_a_directory",
     {"settings", "@/missing", "--level", "50"},
     "not an installation directory"},
};

void PrintTo(const bad_call& c, std::ostream* os) {
    *os << c.name;
}

class settings_bad_call : public testing::TestWithParam<bad_call> {};

TEST_P(settings_bad_call, is_refused_in_one_line_with_nothing_written) {
    temp_dir dir, scratch;
    seed(dir.path());
    const auto before = test::snapshot(dir.path());
    std::vector<std::string> args = GetParam().args;
    for (auto& a : args) {
        if (!a.empty() && a.front() == '@') {
            a = dir.path().string() + a.substr(1);
        }
    }
    const auto r = test::run_tool(args, scratch.path());
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find(GetParam().says), std::string::npos) << r.err;
    EXPECT_EQ(test::snapshot(dir.path()), before);
}

INSTANTIATE_TEST_SUITE_P(cases, settings_bad_call, testing::ValuesIn(kBadCalls),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace qorlum
