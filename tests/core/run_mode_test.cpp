// The run-mode switch: the base name of the program file, compared whole and without regard to
// case, picks installer, uninstaller or player; the player makes its own directory current.
#include "install/run_mode.h"

#include "library_support.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>

namespace qorlum {
namespace {

struct mode_case {
    const char* path;
    run_mode mode;
};

class run_mode_test : public testing::TestWithParam<mode_case> {};

TEST_P(run_mode_test, from_the_base_name) {
    const auto& c = GetParam();
    EXPECT_EQ(run_mode_for(c.path), c.mode);

    // select_run_mode runs exactly the procedure the mode names, with the program path.
    std::string installed, uninstalled;
    // The order of the initialisers matters: the first action is the installer, the second the
    // uninstaller. Each records the path it receives, so an empty string afterwards means that it
    // wasn't called.
    run_mode_actions actions{[&](const std::string& p) { installed = p; },
                             [&](const std::string& p) { uninstalled = p; }};
    // The current directory belongs to the whole process. It is saved here and put back before the
    // checks, so that later tests aren't affected and the temporary directory is no longer in use
    // when it is removed.
    const auto cwd = std::filesystem::current_path();
    test::temp_dir dir;
    bool ends = select_run_mode(c.path, dir.path(), actions);
    const auto now_in = std::filesystem::current_path();
    std::filesystem::current_path(cwd);

    // True tells the caller that the program's work is done; the player gets false and goes on.
    EXPECT_EQ(ends, c.mode != run_mode::player);
    EXPECT_EQ(installed, c.mode == run_mode::install ? c.path : "");
    EXPECT_EQ(uninstalled, c.mode == run_mode::uninstall ? c.path : "");
    EXPECT_EQ(now_in == dir.path(), c.mode == run_mode::player);
}

// Near misses matter most here: a digit, a longer word or a second extension makes the name a
// player's, and a directory called install has no influence. The backslash row shows that Windows
// separators are recognised on every platform.
INSTANTIATE_TEST_SUITE_P(
    names, run_mode_test,
    testing::Values(
        mode_case{"INSTALL.EXE", run_mode::install}, mode_case{"Install.exe", run_mode::install},
        mode_case{"install", run_mode::install}, mode_case{"LUMSETUP.EXE", run_mode::install},
        mode_case{"/media/cdrom/lumsetup", run_mode::install},
        mode_case{"UNINST.EXE", run_mode::uninstall},
        mode_case{"/home/shop/.local/share/qorlum/uninst", run_mode::uninstall},
        mode_case{"C:\\QORLUM\\UNINST.EXE", run_mode::uninstall},
        mode_case{"install2.exe", run_mode::player}, mode_case{"install1", run_mode::player},
        mode_case{"setup", run_mode::player}, mode_case{"uninstall.exe", run_mode::player},
        mode_case{"qorlumr.exe", run_mode::player},
        mode_case{"/opt/qorlum/qorlumr", run_mode::player},
        mode_case{"/opt/install/qorlumr", run_mode::player},
        mode_case{"/opt/install.d/player", run_mode::player},
        mode_case{"install.exe.bak", run_mode::player}, mode_case{"", run_mode::player}),
    [](const auto& info) {
        std::string name = info.param.path;
        for (char& ch : name) {
            // The cast is needed because isalnum is undefined for negative char values.
            if (!std::isalnum(static_cast<unsigned char>(ch))) {
                ch = '_';
            }
        }
        // The index keeps names unique when paths differ only in replaced characters, and it gives
        // the empty path a usable name, "17_".
        return std::to_string(info.index) + "_" + name;
    });

// A directory that cannot be entered is ignored: the player carries on where it was.
TEST(run_mode_test, player_ignores_a_directory_it_cannot_enter) {
    const auto cwd = std::filesystem::current_path();
    EXPECT_FALSE(select_run_mode("qorlumr", "/nonexistent/qorlum", {}));
    EXPECT_EQ(std::filesystem::current_path(), cwd);
}

TEST(run_mode_test, install_without_a_procedure_still_ends) {
    // Both actions are empty std::function objects, and calling one would throw
    // std::bad_function_call, so passing means that they were skipped.
    EXPECT_TRUE(select_run_mode("install", {}, {}));
    EXPECT_TRUE(select_run_mode("uninst", {}, {}));
}

TEST(first_run_test, any_argument_after_the_program_name) {
    struct first_run_case {
        int argc;
        bool first;
    };
    // argc counts the program name too, so 2 is the first value with a real argument; 0 is
    // possible when no name is passed at all.
    constexpr first_run_case kCases[] = {{0, false}, {1, false}, {2, true}, {5, true}};
    for (const auto& c : kCases) {
        EXPECT_EQ(first_run_from(c.argc), c.first) << "argc " << c.argc;
    }
}

TEST(run_mode_test, running_program_directory_holds_this_test) {
    auto dir = running_program_directory();
    // An empty path must stop the test, since the lookup below would then be relative to the
    // current directory and could succeed by chance.
    ASSERT_FALSE(dir.empty());
    // Ties the test to the executable's file name; renaming the test binary means changing it here
    // too.
    EXPECT_TRUE(std::filesystem::exists(dir / "qorlum_core_tests"));
}

} // namespace
} // namespace qorlum
