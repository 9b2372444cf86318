// One writer per installation: beside a held lock every writing command is refused with one
// line and changes nothing, and every reading command works and changes nothing either.
#include "core/library_support.h"
#include "pack_fixture_support.h"
#include "tool_run_support.h"

#include "library/install_lock.h"
#include "state/state_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <unistd.h>

namespace qorlum {
namespace {

using test::temp_dir;
namespace fs = std::filesystem;

// "@" in an argument stands for the installation directory, "%" for a scratch directory
// outside it (where readers write their pictures and sounds).
struct command_case {
    // Becomes the last part of the gtest test name, so it must be unique within its table and use
    // only letters, digits and underscores.
    const char* name;
    std::vector<std::string> args;
    const char* made = ""; // a reader's output file in "%", or empty when it prints
    // Comes last so that cases running qorlum-tool can leave it out; a case that names another
    // program has to fill in `made` first.
    const char* program = QORLUM_TOOL;
};

// gtest finds this by argument-dependent lookup and prints the case's name instead of the struct's
// raw bytes.
void PrintTo(const command_case& c, std::ostream* os) {
    *os << c.name;
}

std::vector<std::string> expand(std::vector<std::string> args, const fs::path& dir,
                                const fs::path& out) {
    // Only the first character is looked at and the rest is kept: with dir /tmp/a, "@/audpck.qor"
    // becomes "/tmp/a/audpck.qor". Arguments must not be empty, since front() needs a character.
    for (auto& a : args) {
        if (a.front() == '@') {
            a = dir.string() + a.substr(1);
        } else if (a.front() == '%') {
            a = out.string() + a.substr(1);
        }
    }
    return args;
}

// An installation with imported sounds, its pack beside it as the player would find it, and
// the lock held by this process.
class BesideHeldLock : public testing::TestWithParam<command_case> {
protected:
    void SetUp() override {
        test::write_bytes(out / "pack.qor", test::whole_pack());
        // The import is itself a writing command, so it has to finish before the lock is taken
        // below. The fixed --now keeps the installation independent of the clock.
        auto r = test::run_tool(
            {"import", dir.path(), "--pack", (out / "pack.qor").string(), "--now", "1750000000"},
            scratch.path());
        ASSERT_EQ(r.status, 0) << r.err;
        test::write_bytes(dir / "audpck.qor", test::whole_pack());
        // Written afresh so that import_given_pack has a whole pack to name, whatever the import
        // did with the first one.
        test::write_bytes(out / "pack.qor", test::whole_pack());
        fs::create_directory(out / "disk");
        // The commands under test run as separate processes, so they meet this lock as they would
        // another program's.
        auto got = install_lock::acquire(dir.path());
        // Has to stop the setup here, because std::get below throws when the variant holds a
        // refusal.
        ASSERT_TRUE(std::holds_alternative<install_lock>(got));
        held.emplace(std::move(std::get<install_lock>(got)));
        // Taken after the lock, so the lock file counts as part of the unchanged state; an earlier
        // snapshot would make every case report it as new.
        before = test::snapshot(dir.path());
        ASSERT_TRUE(before.count(lock_file_name));
    }

    // Captured output goes to scratch and the readers' files to out, so neither shows up in the
    // snapshot of dir. Members are destroyed in reverse order, so the lock is released before the
    // directories go.
    temp_dir dir, scratch, out;
    std::optional<install_lock> held;
    std::map<std::string, std::vector<std::uint8_t>> before;
};

// A suite of its own, as is the readers' below, so each table of cases runs only through the test
// written for it.
class writer_beside_held_lock : public BesideHeldLock {};

TEST_P(writer_beside_held_lock, refused_in_one_line_changing_nothing) {
    const auto r = test::run_program(
        GetParam().program, expand(GetParam().args, dir.path(), out.path()), scratch.path());
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    // Status 2 has other causes too, such as a bad argument, so the text is what shows that the
    // lock was the reason. It is built with this process's pid because the test itself is the
    // holder.
    EXPECT_NE(r.err.find(refusal_text(dir.path(), lock_refusal{::getpid(), 0})), std::string::npos)
        << r.err;
    // Compares the whole tree, the lock file's bytes included, so a refused command may not
    // rewrite the holder's record either.
    EXPECT_EQ(test::snapshot(dir.path()), before);
}

// Every file or directory named with "%" here is put in place by SetUp, so a missing input cannot
// be what stops the command.
INSTANTIATE_TEST_SUITE_P(
    cases, writer_beside_held_lock,
    testing::Values(command_case{"import_found_pack", {"import", "@"}},
                    command_case{"import_given_pack", {"import", "@", "--pack", "%/pack.qor"}},
                    command_case{"import_disk", {"import", "@", "--disk", "%/disk"}},
                    command_case{"state_roundtrip", {"state", "roundtrip", "@"}},
                    command_case{"settings_level", {"settings", "@", "--level", "40"}},
                    command_case{"settings_device", {"settings", "@", "--device", "0"}},
                    command_case{"edit", {"edit", "@", "--message", "0", "--name", "Closed"}},
                    command_case{"message_delete", {"message", "delete", "@", "0"}},
                    command_case{"record", {"record", "@", "--seconds", "1"}}),
    [](const auto& info) { return std::string(info.param.name); });

class reader_beside_held_lock : public BesideHeldLock {};

TEST_P(reader_beside_held_lock, works_and_changes_nothing) {
    const auto r = test::run_program(
        GetParam().program, expand(GetParam().args, dir.path(), out.path()), scratch.path());
    EXPECT_EQ(r.status, 0) << r.err;
    if (*GetParam().made == '\0') {
        EXPECT_FALSE(r.out.empty());
    } else {
        std::error_code ec;
        EXPECT_GT(fs::file_size(out / GetParam().made, ec), 0u) << GetParam().made;
    }
    // Also catches a reader that leaves an extra file or directory behind in the installation, not
    // just one that alters the state.
    EXPECT_EQ(test::snapshot(dir.path()), before);
}

// The times given to schedule and render equal the import's --now, so they do not depend on the
// day of the run. The screenshot cases can share the name out.png because gtest builds a new
// fixture, with new directories, for each case.
INSTANTIATE_TEST_SUITE_P(
    cases, reader_beside_held_lock,
    testing::Values(
        command_case{"state_dump", {"state", "dump", "@"}},
        command_case{"schedule", {"schedule", "@", "--at", "1750000000"}},
        command_case{
            "render",
            {"render", "@", "--start", "1750000000", "--seconds", "3", "--out", "%/out.wav"},
            "out.wav"},
        command_case{"pack_inspect", {"pack", "inspect", "@/audpck.qor"}},
        command_case{
            "screenshot_main", {"@", "%/out.png", "--dialog", "main"}, "out.png", QORLUM_SHOT},
        command_case{
            "screenshot_load", {"@", "%/out.png", "--dialog", "load"}, "out.png", QORLUM_SHOT},
        command_case{
            "screenshot_edit", {"@", "%/out.png", "--dialog", "edit"}, "out.png", QORLUM_SHOT},
        command_case{"screenshot_settings",
                     {"@", "%/out.png", "--dialog", "settings"},
                     "out.png",
                     QORLUM_SHOT},
        command_case{"screenshot_tray_menu",
                     {"@", "%/out.png", "--dialog", "tray-menu"},
                     "out.png",
                     QORLUM_SHOT},
        // The record dialog makes a user message when there is none: on a copy of the state.
        command_case{
            "screenshot_record", {"@", "%/out.png", "--dialog", "record"}, "out.png", QORLUM_SHOT},
        command_case{"screenshot_process",
                     {"@", "%/out.png", "--dialog", "process"},
                     "out.png",
                     QORLUM_SHOT},
        command_case{"settings_shown", {"settings", "@"}},
        command_case{"message_list", {"message", "list", "@"}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace qorlum
