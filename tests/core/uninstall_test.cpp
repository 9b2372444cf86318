// Uninstalling: the system's files and our autostart entry go; a file of another name, and so
// the directory, someone else's entry and a running player's installation stay.
#include "install/installer.h"

#include "core/install_support.h"
#include "core/library_support.h"
#include "install/autostart_entry.h"
#include "install/program_files.h"

#include <gtest/gtest.h>

namespace qorlum {
namespace {

namespace fs = std::filesystem;

// An installation with every kind of file the system makes there.
void install_all(test::install_ground& g) {
    // install_files gives a result that tests true on failure, so ASSERT_FALSE means the
    // installation succeeded. A failed assertion here ends only this helper, not the test that
    // called it.
    ASSERT_FALSE(install_files(g.installer, g.installer.parent_path(), g.places, g.drives));
    // afl000 and afl199 are the two ends of the slot range; afl200, used further down, already
    // lies outside it.
    for (const char* name :
         {"afl000.aud", "afl199.aud", "a.tmp", "d.tmp", "rec.tmp", "qorlum.devices", "qorlum.lock",
          "qorlum.dat.damaged", "qorlum.tmp.4242", "qorlumr.part.4242"}) {
        test::write_bytes(g.places.directory / name, {1, 2, 3});
    }
}

TEST(uninstall_test, removes_everything_of_its_own) {
    test::install_ground g;
    install_all(g);
    const uninstall_report r = uninstall_files(g.places.directory, g.places.autostart);
    EXPECT_TRUE(r.failures.empty());
    EXPECT_FALSE(r.directory_kept);
    EXPECT_FALSE(fs::exists(g.places.directory));
    EXPECT_FALSE(fs::exists(g.places.autostart));
}

TEST(uninstall_test, keeps_a_foreign_file_and_so_the_directory) {
    test::install_ground g;
    install_all(g);
    const fs::path mine = g.places.directory / "my-notes.txt";
    test::write_bytes(mine, {9, 9});
    // The name fits the pattern of the audio files but its number is past the last slot, so it
    // must count as foreign just like the notes.
    test::write_bytes(g.places.directory / "afl200.aud", {7}); // no slot of the store
    const uninstall_report r = uninstall_files(g.places.directory, g.places.autostart);
    EXPECT_TRUE(r.failures.empty());
    EXPECT_TRUE(r.directory_kept);
    std::vector<fs::path> left;
    for (const auto& e : fs::directory_iterator(g.places.directory)) {
        left.push_back(e.path().filename());
    }
    // directory_iterator visits entries in an unspecified order, so the names are sorted before
    // they are compared with a fixed list.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<fs::path>{"afl200.aud", "my-notes.txt"}));
    EXPECT_EQ(test::read_bytes(mine), (test::bytes{9, 9}));
    EXPECT_FALSE(fs::exists(g.places.autostart));
}

TEST(uninstall_test, leaves_someone_elses_autostart_entry) {
    test::install_ground g;
    install_all(g);
    const std::string other = "[Desktop Entry]\nExec=/usr/bin/other\n";
    // The entry sits at the very path our own entry uses; only its contents tell that it belongs
    // to another program. Leaving it is no failure, and the directory still goes.
    test::write_bytes(g.places.autostart, test::bytes(other.begin(), other.end()));
    const uninstall_report r = uninstall_files(g.places.directory, g.places.autostart);
    EXPECT_TRUE(r.failures.empty());
    EXPECT_EQ(test::read_bytes(g.places.autostart), test::bytes(other.begin(), other.end()));
    EXPECT_FALSE(fs::exists(g.places.directory));
}

TEST(uninstall_test, refuses_while_a_player_runs_there) {
    test::install_ground g;
    ASSERT_FALSE(install_files(g.installer, g.installer.parent_path(), g.places, g.drives));
    // Taken before the lock is acquired, so the list describes the installation alone.
    const auto before = g.made_files();
    // The result must stay alive until the end of the test: it holds the lock that uninstall_files
    // runs into.
    auto held = install_lock::acquire(g.places.directory);
    ASSERT_TRUE(std::holds_alternative<install_lock>(held));
    const uninstall_report r = uninstall_files(g.places.directory, g.places.autostart);
    ASSERT_TRUE(r.running);
    ASSERT_EQ(r.failures.size(), 1u);
    EXPECT_NE(r.failures[0].find("close it first"), std::string::npos);
    EXPECT_TRUE(r.locked);
    auto after = g.made_files();
    // Holding the lock puts a lock file in the directory, which the earlier list may lack; without
    // it both lists must match, so the refusal removed nothing.
    std::erase(after, fs::path("data/qorlum/qorlum.lock"));
    EXPECT_EQ(after, before);
}

} // namespace
} // namespace qorlum
