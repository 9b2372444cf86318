// The one-writer lock of an installation directory: a second writer, in this process or
// another, is refused with the holder's pid, and the lock goes with its holder.
#include "library/install_lock.h"

#include "core/library_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sched.h>
#include <string>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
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

// What a second writer is told names what holds the installation, so a command waits for a
// command instead of being told to close a player that does not run.
struct holder_case {
    const char* name;
    lock_holder holder;
    const char* note;   // the second line of the holder's file
    const char* prefix; // how the refusal begins, before " in DIR" or " (pid N)"
};

constexpr holder_case kHolderCases[] = {
    {"player", lock_holder::player, "", "a player is running in "},
    {"command", lock_holder::command, "command\n", "another qorlum-tool command (pid "},
    {"installer", lock_holder::installer, "installer\n", "the installer (pid "},
};

class held_by : public testing::TestWithParam<holder_case> {};

TEST_P(held_by, refusal_names_the_holder) {
    const holder_case& c = GetParam();
    temp_dir dir;
    auto first = install_lock::acquire(dir.path(), c.holder);
    ASSERT_TRUE(std::holds_alternative<install_lock>(first));
    EXPECT_EQ(lock_file_text(dir.path()), std::to_string(::getpid()) + "\n" + c.note);

    auto second = install_lock::acquire(dir.path(), lock_holder::command);
    ASSERT_TRUE(std::holds_alternative<lock_refusal>(second));
    const lock_refusal& r = std::get<lock_refusal>(second);
    EXPECT_EQ(r.holder_pid, ::getpid());
    EXPECT_EQ(r.holder, c.holder);
    EXPECT_EQ(held_by_player(r), c.holder == lock_holder::player);
    const std::string text = refusal_text(dir.path(), r);
    EXPECT_EQ(text.rfind(c.prefix, 0), 0u) << text;
    EXPECT_NE(text.find(std::to_string(::getpid())), std::string::npos) << text;
    EXPECT_NE(text.find(dir.path().string()), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(cases, held_by, testing::ValuesIn(kHolderCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A lock file others may open (as writers once made it, 0644) is no lock while a reader holds
// it open under a flock or a shared lock: it is replaced by one of mode 0600, which is locked.
TEST(install_lock_test, old_open_lock_file_held_by_a_reader_is_replaced) {
    temp_dir dir;
    const fs::path path = dir / lock_file_name;
    const int old = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(old, 0);
    ASSERT_EQ(::fchmod(old, 0644), 0);
    const int reader = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    ASSERT_EQ(::flock(reader, LOCK_EX | LOCK_NB), 0);
    struct flock shared {};
    shared.l_type = F_RDLCK;
    shared.l_whence = SEEK_SET;
    ASSERT_EQ(::fcntl(reader, F_OFD_SETLK, &shared), 0);

    auto held = install_lock::acquire(dir.path());
    ASSERT_TRUE(std::holds_alternative<install_lock>(held));
    EXPECT_TRUE(std::get<install_lock>(held).writable());
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(lock_file_text(dir.path()), std::to_string(::getpid()) + "\n");
    // Nothing beside the lock file is left by the replacement.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
    ::close(reader);
    ::close(old);
}

// Something other than a regular file where the lock file goes is refused and left alone: a
// FIFO would hang an open for ever, and removing what is not ours loses it.
TEST(install_lock_test, lock_path_that_is_no_file_is_refused_and_kept) {
    temp_dir dir;
    const fs::path path = dir / lock_file_name;
    ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
    auto r = install_lock::acquire(dir.path());
    ASSERT_TRUE(std::holds_alternative<lock_refusal>(r));
    EXPECT_TRUE(std::get<lock_refusal>(r).not_a_file);
    EXPECT_FALSE(held_by_player(std::get<lock_refusal>(r)));
    const std::string text = refusal_text(dir.path(), std::get<lock_refusal>(r));
    EXPECT_NE(text.find("is not a regular file"), std::string::npos) << text;
    EXPECT_TRUE(fs::is_fifo(path));
    // And the directory is free again once it has said so.
    fs::remove(path);
    EXPECT_TRUE(std::holds_alternative<install_lock>(install_lock::acquire(dir.path())));

    fs::create_symlink(dir / "elsewhere", path);
    r = install_lock::acquire(dir.path());
    ASSERT_TRUE(std::holds_alternative<lock_refusal>(r));
    EXPECT_TRUE(std::get<lock_refusal>(r).not_a_file);
    EXPECT_TRUE(fs::is_symlink(path));
    EXPECT_FALSE(fs::exists(dir / "elsewhere"));
}

// On a read-only filesystem the lock is kept in our runtime directory, with nothing written in
// the installation: the player there can play what it has. Run in a child with a mount
// namespace of its own (root only).
TEST(install_lock_test, read_only_directory_is_locked_in_the_runtime_directory) {
    temp_dir dir;
    const fs::path ro = dir / "ro";
    const fs::path run = dir / "run";
    fs::create_directory(ro);
    fs::create_directory(run);
    fs::permissions(run, fs::perms::owner_all, fs::perm_options::replace);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", ro.c_str(), "tmpfs", MS_RDONLY, "size=64k") != 0) {
            ::_exit(77);
        }
        ::setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
        struct stat st {};
        if (::stat(ro.c_str(), &st) != 0) {
            ::_exit(5);
        }
        const fs::path kept = run / ("qorlum-" + std::to_string(st.st_dev) + "-" +
                                     std::to_string(st.st_ino) + ".lock");
        {
            auto held = install_lock::acquire(ro);
            if (!std::holds_alternative<install_lock>(held)) {
                ::_exit(1);
            }
            if (std::get<install_lock>(held).writable()) {
                ::_exit(2);
            }
            auto second = install_lock::acquire(ro, lock_holder::command);
            if (!std::holds_alternative<lock_refusal>(second) ||
                std::get<lock_refusal>(second).error != 0 ||
                std::get<lock_refusal>(second).holder_pid != ::getpid()) {
                ::_exit(3);
            }
            if (!fs::is_regular_file(kept)) {
                ::_exit(4);
            }
        }
        ::_exit(fs::exists(kept) ? 6 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) {
        GTEST_SKIP() << "no mount namespace here (needs root)";
    }
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "1: not locked, 2: said writable, 3: not exclusive, 4: not in the runtime "
           "directory, 6: left behind";
}

} // namespace
} // namespace qorlum
