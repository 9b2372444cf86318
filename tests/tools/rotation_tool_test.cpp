// qorlum-tool rotation, run as the program it is, by itself under the lock: the list is the
// main window's (the entries that hold audio, with the rate its buttons show), and a rate is the
// button's command on the record as it stands, saved.
#include "temp_dir.h"
#include "tool_run_support.h"

#include "model/program.h"
#include "state/state_file.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <string>
#include <vector>

namespace qorlum {
namespace {

using nlohmann::json;
using test::temp_dir;
namespace fs = std::filesystem;

// Three entries, each eligible all day every day with no bonus: 0 of importance 72 (Normal),
// 1 without audio (the window does not list it), 2 of importance 95 (High).
void write_installation(const fs::path& dir) {
    program p(dir);
    const auto entry = [](const char* name, std::int16_t slot, std::uint8_t importance) {
        mes_blk e;
        e.set_name(name);
        e.slot = slot;
        e.importance = importance;
        e.weekdays = 0x7F;
        e.to_minute = 1440;
        return e;
    };
    p.messages.items[0] = entry("Opening hours", 0, 72);
    p.messages.items[1] = entry("No audio", -1, 72);
    p.messages.items[2] = entry("Christmas", 1, 95);
    p.messages.count = 3;
    if (!save_state(p)) {
        std::abort();
    }
}

mes_blk saved(const fs::path& dir, int index) {
    program p(dir);
    load_state(p);
    return p.messages.items[static_cast<std::size_t>(index)];
}

TEST(rotation_tool, lists_the_entries_with_audio_and_their_rates) {
    temp_dir dir, scratch;
    write_installation(dir.path());
    const auto text = test::run_tool({"rotation", dir.path().string()}, scratch.path());
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(text.out, "0\tnormal\tOpening hours\n2\thigh\tChristmas\n");
    const auto as_json =
        test::run_tool({"rotation", dir.path().string(), "--json"}, scratch.path());
    ASSERT_EQ(as_json.status, 0) << as_json.err;
    const json rows = json::parse(as_json.out);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]["importance"], "normal");
    EXPECT_EQ(rows[0]["from"], "00:00");
    EXPECT_EQ(rows[0]["to"], "24:00");
    EXPECT_EQ(rows[0]["days"], json({"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"}));
    EXPECT_EQ(rows[1]["importance"], "very-high");
    EXPECT_FALSE(rows[1]["user_message"].get<bool>());
}

struct rate_case {
    const char* name;
    std::vector<std::vector<std::string>> runs; // options after "rotation DIR", one run each
    int index;
    int importance; // saved after the runs
    int override_value;
    const char* printed; // the last run's line
};

void PrintTo(const rate_case& c, std::ostream* os) {
    *os << c.name;
}

// Weights without bonuses are the importance: High raises 72 by 95 - 72, Normal lowers 95 by
// 95 - 75, Inactive forces an eligible entry off and a second click returns it to its schedule;
// High on an entry forced off forces it on.
const rate_case kRates[] = {
    {"high_raises_a_normal_one",
     {{"--message", "0", "--rate", "high"}},
     0,
     95,
     0,
     "0\thigh\tOpening hours\n"},
    {"normal_lowers_a_high_one",
     {{"--message=2", "--rate=normal"}},
     2,
     75,
     0,
     "2\tnormal\tChristmas\n"},
    {"inactive_forces_off",
     {{"--message", "0", "--rate", "inactive"}},
     0,
     72,
     2,
     "0\tinactive\tOpening hours\n"},
    {"inactive_twice_follows_the_schedule_again",
     {{"--message", "0", "--rate", "inactive"}, {"--message", "0", "--rate", "inactive"}},
     0,
     72,
     0,
     "0\tnormal\tOpening hours\n"},
    {"high_on_a_forced_off_one_forces_it_on",
     {{"--message", "2", "--rate", "inactive"}, {"--message", "2", "--rate", "high"}},
     2,
     95,
     1,
     "2\thigh\tChristmas\n"},
};

class rotation_rates : public testing::TestWithParam<rate_case> {};

TEST_P(rotation_rates, runs_the_buttons_command_and_saves_it) {
    const rate_case& c = GetParam();
    temp_dir dir, scratch;
    write_installation(dir.path());
    test::tool_result r;
    for (const auto& options : c.runs) {
        std::vector<std::string> args = {"rotation", dir.path().string()};
        args.insert(args.end(), options.begin(), options.end());
        r = test::run_tool(args, scratch.path());
        ASSERT_EQ(r.status, 0) << r.err;
    }
    EXPECT_EQ(r.out, c.printed);
    const mes_blk e = saved(dir.path(), c.index);
    EXPECT_EQ(e.importance, c.importance);
    EXPECT_EQ(e.override, c.override_value);
}

INSTANTIATE_TEST_SUITE_P(cases, rotation_rates, testing::ValuesIn(kRates),
                         [](const auto& info) { return std::string(info.param.name); });

struct refusal_case {
    const char* name;
    std::vector<std::string> options;
    int status;
    const char* says;
};

void PrintTo(const refusal_case& c, std::ostream* os) {
    *os << c.name;
}

const refusal_case kRefusals[] = {
    {"an_entry_without_audio", {"--message", "1", "--rate", "high"}, 2, "no such message"},
    {"past_the_table", {"--message", "3", "--rate", "high"}, 2, "no such message"},
    {"an_unknown_rate", {"--message", "0", "--rate", "fast"}, 2, "inactive, normal or high"},
    {"a_rate_without_a_message", {"--rate", "high"}, 2, "go together"},
};

class rotation_refusals : public testing::TestWithParam<refusal_case> {};

TEST_P(rotation_refusals, change_nothing) {
    const refusal_case& c = GetParam();
    temp_dir dir, scratch;
    write_installation(dir.path());
    const auto before = test::snapshot(dir.path());
    std::vector<std::string> args = {"rotation", dir.path().string()};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const auto r = test::run_tool(args, scratch.path());
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(test::snapshot(dir.path()), before);
}

INSTANTIATE_TEST_SUITE_P(cases, rotation_refusals, testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace qorlum
