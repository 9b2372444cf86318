// The writing commands run both ways from one table of cases: offline (the tool alone under the
// installation's lock) and through a running player (`qorlum-tool serve DIR --stdout`, whose
// socket takes the command's words). Each case gives the same exit status, the same standard
// output, the same error line and the same state file bytes either way: the one handler runs in
// both.
#include "core/library_support.h"
#include "pack_fixture_support.h"
#include "temp_dir.h"
#include "tool_run_support.h"

#include "control/control_client.h"
#include "model/program.h"
#include "state/state_file.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cmath>
#include <functional>
#include <thread>

namespace qorlum {
namespace {

using test::temp_dir;
namespace fs = std::filesystem;

constexpr std::int32_t fixed_now = 1750000000;

// Syllables of a 300 Hz tone of changing loudness, as a voice gives them.
std::vector<std::int16_t> spoken(double seconds) {
    std::vector<std::int16_t> out;
    const int n = static_cast<int>(seconds * 11025);
    for (int i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / 11025;
        const double syllable = std::fmod(t, 0.25) < 0.18 ? 0.3 + 0.6 * std::fabs(std::sin(t)) : 0;
        out.push_back(static_cast<std::int16_t>(9000 * syllable * std::sin(2 * M_PI * 300 * t)));
    }
    return out;
}

// The same installation in each directory: two messages and a music with their sounds, then
// the files a case names.
void write_installation(const fs::path& dir, const fs::path& files, bool user_message) {
    program p(dir, [] { return fixed_now; });
    test::fill_program(p, 2, 1, 0);
    if (!save_state(p)) {
        std::abort();
    }
    test::write_wav_16(files / "talk.wav", 11025, 1, spoken(4.0));
    test::write_wav_16(files / "silent.wav", 11025, 1, std::vector<std::int16_t>(4 * 11025, 0));
    test::write_bytes(files / "pack.qor", test::whole_pack());
    if (user_message) {
        const auto made =
            test::run_tool({"message", "add", dir.string(), (files / "talk.wav").string(), "--now",
                            std::to_string(fixed_now)},
                           files);
        ASSERT_EQ(made.status, 0) << made.err;
    }
}

// How much of two runs must agree beyond the status and the error line.
enum class agree {
    all,      // standard output and state, byte for byte
    rotating, // a record printed: its wait count is the rotation's, which a player moves
    clocked,  // a new message made at each player's own clock: its times and id aside
    own_list, // settings: the list shown is each player's own devices, so only the level line
    own_json, // settings --json: the same, as JSON: its level, and a device list of each one's
};

// "@" in a word stands for the installation directory, "%" for the directory of the files.
struct both_ways_case {
    const char* name;
    std::vector<std::string> words;
    int status;
    agree what = agree::all;
    bool user_message = false; // a user message with its audio (index 0), made offline first
};

void PrintTo(const both_ways_case& c, std::ostream* os) {
    *os << c.name;
}

std::vector<std::string> placed(const std::vector<std::string>& words, const fs::path& dir,
                                const fs::path& files) {
    std::vector<std::string> out;
    for (const std::string& w : words) {
        if (w == "@") {
            out.push_back(dir.string());
        } else if (!w.empty() && w[0] == '%') {
            out.push_back((files / w.substr(1)).string());
        } else {
            out.push_back(w);
        }
    }
    return out;
}

// What a run said, with the directories' own names taken out so two runs can be compared.
std::string neutral(std::string text, const fs::path& dir, const fs::path& files) {
    for (const auto& [path, mark] : {std::pair{dir.string(), "@"}, {files.string(), "%"}}) {
        for (auto at = text.find(path); at != std::string::npos; at = text.find(path, at)) {
            text.replace(at, path.size(), mark);
        }
    }
    return text;
}

// The state file as the command left it. A running player keeps its rotation going while it
// plays (each message's wait count), so that is taken out of both runs; for a clocked case the
// new message's times and id (made at the clock's second) are taken out as well.
std::vector<std::uint8_t> state_of(const fs::path& dir, agree what) {
    program p(dir, [] { return fixed_now; });
    if (load_state(p) != state_origin::file) {
        return {};
    }
    for (mes_blk& m : p.messages.entries()) {
        m.wait_count = 0;
        if (what == agree::clocked && m.id > fixed_now) {
            m.id = m.commence = m.expiry = 0;
        }
    }
    return encode_state(p);
}

std::string output_of(const std::string& out, agree what) {
    if (what == agree::own_list) {
        return out.substr(0, out.find('\n'));
    }
    if (what == agree::own_json) {
        const nlohmann::json j = nlohmann::json::parse(out, nullptr, false);
        if (!j.is_object() || !j.contains("devices") || !j["devices"].is_array()) {
            return "no settings object: " + out;
        }
        return "on_hold_level " + j.value("on_hold_level", nlohmann::json()).dump();
    }
    if (what == agree::clocked || what == agree::rotating) {
        nlohmann::json j = nlohmann::json::parse(out, nullptr, false);
        if (!j.is_object()) {
            return out;
        }
        j["wait_count"] = 0;
        if (what == agree::clocked) {
            for (const char* key : {"id", "commence", "expiry"}) {
                j[key] = 0;
            }
        }
        return j.dump(2);
    }
    return out;
}

struct run {
    test::tool_result said;
    std::vector<std::uint8_t> state;
};

run offline(const both_ways_case& c) {
    temp_dir dir, files, scratch;
    write_installation(dir.path(), files.path(), c.user_message);
    run r{test::run_tool(placed(c.words, dir.path(), files.path()), scratch.path()), {}};
    r.said.out = output_of(neutral(r.said.out, dir.path(), files.path()), c.what);
    r.said.err = neutral(r.said.err, dir.path(), files.path());
    r.state = state_of(dir.path(), c.what);
    return r;
}

run served(const both_ways_case& c) {
    temp_dir dir, files, scratch;
    write_installation(dir.path(), files.path(), c.user_message);
    const auto before = test::read_bytes(dir / state_file_name);
    test::running_program player({QORLUM_TOOL, "serve", dir.path().string(), "--stdout"},
                                 scratch / "serve.err");
    EXPECT_TRUE(player.started());
    // The player listens once it has started; a loaded machine may take a while.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!control_client::connect(dir.path()) && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(control_client::connect(dir.path())) << "serve never listened";
    run r{test::run_tool(placed(c.words, dir.path(), files.path()), scratch.path()), {}};
    // The answer of a change comes once it is saved: the state now is the command's.
    r.state = state_of(dir.path(), c.what);
    EXPECT_EQ(player.stop(), 0);
    r.said.out = output_of(neutral(r.said.out, dir.path(), files.path()), c.what);
    r.said.err = neutral(r.said.err, dir.path(), files.path());
    return r;
}

class both_ways : public testing::TestWithParam<both_ways_case> {};

TEST_P(both_ways, same_answer_and_same_state_file) {
    const both_ways_case& c = GetParam();
    const run alone = offline(c);
    const run beside = served(c);
    EXPECT_EQ(alone.said.status, c.status) << alone.said.err;
    EXPECT_EQ(beside.said.status, c.status) << beside.said.err;
    EXPECT_EQ(alone.said.out, beside.said.out);
    EXPECT_EQ(alone.said.err, beside.said.err);
    EXPECT_FALSE(alone.state.empty());
    EXPECT_EQ(alone.state, beside.state) << "the state files differ";
    if (c.status == 0) {
        EXPECT_FALSE(alone.said.out.empty());
    } else {
        EXPECT_EQ(std::count(alone.said.err.begin(), alone.said.err.end(), '\n'), 1)
            << alone.said.err;
    }
}

INSTANTIATE_TEST_SUITE_P(
    cases, both_ways,
    testing::Values(
        both_ways_case{"edit_name_and_days",
                       {"edit", "@", "--message", "1", "--name", "Caf\u00e9", "--days", "Mon,Fri"},
                       0,
                       agree::rotating},
        both_ways_case{"edit_importance",
                       {"edit", "@", "--importance", "very-high", "--message", "0"},
                       0,
                       agree::rotating},
        both_ways_case{"edit_past_the_table", {"edit", "@", "--message", "7"}, 2},
        both_ways_case{"edit_bad_days", {"edit", "@", "--message", "0", "--days", "Mon,Xyz"}, 2},
        both_ways_case{"edit_index_not_a_number", {"edit", "@", "--message", "x1"}, 2},
        both_ways_case{"edit_without_index", {"edit", "@", "--name", "X"}, 2},
        both_ways_case{"settings_level", {"settings", "@", "--level", "40"}, 0, agree::own_list},
        both_ways_case{"settings_level_too_long", {"settings", "@", "--level", "1000"}, 2},
        both_ways_case{"settings_shown_as_json", {"settings", "@", "--json"}, 0, agree::own_json},
        both_ways_case{
            "settings_set_as_json", {"settings", "@", "--level=40", "--json"}, 0, agree::own_json},
        both_ways_case{"edit_values_after_equals",
                       {"edit", "@", "--message=1", "--name=Caf\u00e9", "--days=Mon,Fri"},
                       0,
                       agree::rotating},
        both_ways_case{"edit_value_missing_at_the_end", {"edit", "@", "--message=0", "--name"}, 2},
        both_ways_case{"message_add_after_double_dash",
                       {"message", "add", "--name", "Spoken", "--", "@", "%talk.wav"},
                       0,
                       agree::clocked},
        both_ways_case{"settings_no_such_device", {"settings", "@", "--device", "nowhere"}, 2},
        both_ways_case{"import_pack", {"import", "@", "--pack", "%pack.qor"}, 0},
        both_ways_case{"import_unreadable_pack", {"import", "@", "--pack", "%none.qor"}, 2},
        both_ways_case{"import_no_pack_anywhere", {"import", "@"}, 1},
        both_ways_case{
            "import_pack_and_disk", {"import", "@", "--pack", "%pack.qor", "--disk", "%"}, 2},
        both_ways_case{"message_add",
                       {"message", "add", "@", "%talk.wav", "--name", "Spoken"},
                       0,
                       agree::clocked},
        both_ways_case{"message_add_silence", {"message", "add", "@", "%silent.wav"}, 1},
        both_ways_case{"message_add_unreadable", {"message", "add", "@", "%none.wav"}, 2},
        both_ways_case{"message_delete_no_user_message", {"message", "delete", "@", "0"}, 2},
        both_ways_case{"message_delete", {"message", "delete", "@", "0"}, 0, agree::rotating, true},
        both_ways_case{"message_add_beside_a_user_message",
                       {"message", "add", "@", "%talk.wav"},
                       0,
                       agree::clocked,
                       true}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace qorlum
