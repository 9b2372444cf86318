// Asking a running player to close: only the player of that directory is signalled, never
// another process whose pid a lock file names.
#include "install/running_player.h"

#include "library/install_lock.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace qorlum {
namespace {

namespace fs = std::filesystem;

// Starts a copy of sleep(1) under the player's name in `dir`.
pid_t start_fake_player(const fs::path& dir) {
    fs::copy_file("/bin/sleep", dir / "qorlumr");
    const pid_t pid = ::fork();
    if (pid == 0) {
        const std::string exe = (dir / "qorlumr").string();
        ::execl(exe.c_str(), exe.c_str(), "600", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return pid;
}

// The process has ended (and is reaped) within a generous wait.
bool ended(pid_t pid) {
    for (int i = 0; i < 600; ++i) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            return true;
        }
        ::usleep(50000);
    }
    return false;
}

TEST(running_player_test, the_player_of_the_directory_is_asked_to_close) {
    test::temp_dir dir;
    const pid_t pid = start_fake_player(dir.path());
    ASSERT_GT(pid, 0);
    // The exec has happened once /proc names the copy.
    for (int i = 0; i < 200 && fs::read_symlink("/proc/" + std::to_string(pid) + "/exe") !=
                                   fs::canonical(dir / "qorlumr");
         ++i) {
        ::usleep(10000);
    }
    EXPECT_TRUE(ask_player_to_close(dir.path(), pid));
    EXPECT_TRUE(ended(pid));
}

TEST(running_player_test, another_process_is_never_signalled) {
    test::temp_dir dir;
    test::temp_dir elsewhere;
    const pid_t pid = start_fake_player(elsewhere.path());
    ASSERT_GT(pid, 0);
    EXPECT_FALSE(ask_player_to_close(dir.path(), pid)) << "the player of another directory";
    EXPECT_FALSE(ask_player_to_close(dir.path(), ::getpid())) << "a process of another program";
    EXPECT_FALSE(ask_player_to_close(dir.path(), -1));
    EXPECT_EQ(::kill(pid, 0), 0) << "still running";
    ::kill(pid, SIGKILL);
    EXPECT_TRUE(ended(pid));
}

TEST(running_player_test, a_free_lock_is_seen_at_once_and_a_held_one_is_waited_for) {
    test::temp_dir dir;
    EXPECT_TRUE(wait_for_free_lock(dir.path(), std::chrono::milliseconds(0)));
    auto held = install_lock::acquire(dir.path());
    ASSERT_TRUE(std::holds_alternative<install_lock>(held));
    // The lock excludes a second open of the file in this process as it does another process.
    EXPECT_FALSE(wait_for_free_lock(dir.path(), std::chrono::milliseconds(300)));
}

} // namespace
} // namespace qorlum
