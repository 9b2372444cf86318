// The one-writer lock of an installation directory: a second writer, in this process or
// another, is refused with the holder's pid, and the lock goes with its holder.
#include "library/install_lock.h"

#include "core/library_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace qorlum {
namespace {

using test::temp_dir;
namespace fs = std::filesystem;

std::string lock_file_text(const fs::path& dir) {
    auto bytes = test::read_bytes(dir / lock_file_name);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("(none)");
}

TEST(install_lock_test, second_writer_in_this_process_is_refused_with_our_pid) {
    temp_dir dir;
    auto first = install_lock::acquire(dir.path());
    ASSERT_TRUE(std::holds_alternative<install_lock>(first));
    EXPECT_EQ(lock_file_text(dir.path()), std::to_string(::getpid()) + "\n");

    auto second = install_lock::acquire(dir.path());
    ASSERT_TRUE(std::holds_alternative<lock_refusal>(second));
    EXPECT_EQ(std::get<lock_refusal>(second).holder_pid, ::getpid());
    EXPECT_EQ(std::get<lock_refusal>(second).error, 0);
    // The refusal leaves the holder's file as it was.
    EXPECT_EQ(lock_file_text(dir.path()), std::to_string(::getpid()) + "\n");
}

TEST(install_lock_test, released_with_its_holder_and_its_file_goes) {
    temp_dir dir;
    {
        auto held = install_lock::acquire(dir.path());
        ASSERT_TRUE(std::holds_alternative<install_lock>(held));
        // A move hands the lock on; the moved-from object lets go of nothing.
        install_lock moved = std::move(std::get<install_lock>(held));
        held = lock_refusal{};
        EXPECT_TRUE(std::holds_alternative<lock_refusal>(install_lock::acquire(dir.path())));
    }
    EXPECT_FALSE(fs::exists(dir / lock_file_name));
    EXPECT_TRUE(std::holds_alternative<install_lock>(install_lock::acquire(dir.path())));
}

// A lock file left by a holder that died (or an empty one) is no lock: flock goes with the
// process, whatever the file says.
TEST(install_lock_test, stale_file_is_taken_over) {
    temp_dir dir;
    test::write_bytes(dir / lock_file_name, {'9', '9', '9', '9', '9', '9', '\n'});
    auto held = install_lock::acquire(dir.path());
    ASSERT_TRUE(std::holds_alternative<install_lock>(held));
    EXPECT_EQ(lock_file_text(dir.path()), std::to_string(::getpid()) + "\n");
}

// The child takes the lock, says so through a pipe and keeps it until the parent writes back.
TEST(install_lock_test, holder_in_another_process_is_named_and_lets_go_when_it_ends) {
    temp_dir dir;
    int ready[2];
    int done[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(done), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ready[0]);
        ::close(done[1]);
        auto held = install_lock::acquire(dir.path());
        const char got = std::holds_alternative<install_lock>(held) ? 'y' : 'n';
        [[maybe_unused]] ssize_t w = ::write(ready[1], &got, 1);
        char wait = 0;
        [[maybe_unused]] ssize_t r = ::read(done[0], &wait, 1);
        ::_exit(0); // no destructors: the lock must go with the process, not with the object
    }
    ::close(ready[1]);
    ::close(done[0]);
    char got = 0;
    ASSERT_EQ(::read(ready[0], &got, 1), 1);
    ASSERT_EQ(got, 'y');

    auto refused = install_lock::acquire(dir.path());
    ASSERT_TRUE(std::holds_alternative<lock_refusal>(refused));
    EXPECT_EQ(std::get<lock_refusal>(refused).holder_pid, child);
    EXPECT_EQ(refusal_text(dir.path(), std::get<lock_refusal>(refused)),
              "a player is running in " + dir.path().string() + " (pid " + std::to_string(child) +
                  "); close it first");

    const char go = 'x';
    ASSERT_EQ(::write(done[1], &go, 1), 1);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::close(ready[0]);
    ::close(done[1]);
    // The child's file is still there (it never ran its release), yet the lock is free.
    EXPECT_TRUE(std::holds_alternative<install_lock>(install_lock::acquire(dir.path())));
}

TEST(install_lock_test, directory_that_cannot_hold_the_file_is_said) {
    temp_dir dir;
    const fs::path missing = dir / "nowhere";
    auto r = install_lock::acquire(missing);
    ASSERT_TRUE(std::holds_alternative<lock_refusal>(r));
    EXPECT_EQ(std::get<lock_refusal>(r).error, ENOENT);
    const std::string text = refusal_text(missing, std::get<lock_refusal>(r));
    EXPECT_NE(text.find((missing / lock_file_name).string()), std::string::npos) << text;
    EXPECT_NE(text.find("No such file or directory"), std::string::npos) << text;
    EXPECT_EQ(text.find('\n'), std::string::npos) << text;
    EXPECT_FALSE(fs::exists(missing));
}

TEST(install_lock_test, holder_without_pid_yet_is_unknown) {
    const lock_refusal r{};
    EXPECT_EQ(refusal_text("/srv/moh", r), "a player is running in /srv/moh; close it first");
}

} // namespace
} // namespace qorlum
