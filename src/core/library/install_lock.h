// `install_lock`: the one writer of an installation directory. Whoever writes the directory (the
// player, the tools that import or save) holds an exclusive lock on "qorlum.lock" in it for as
// long as it runs; readers take none.
//
// The lock is a `flock` on the lock file, so it goes with the process however that ends. While
// held, the file holds the holder's pid as decimal text, for the refusal a second writer shows.
// On release the holder removes the file while still holding the lock; an acquirer checks, once
// it has the lock, that the name still leads to the file it locked, and starts over otherwise,
// so a lock taken on a file just removed never counts.
#pragma once

#include <filesystem>
#include <string>
#include <variant>

namespace qorlum {

inline constexpr const char* lock_file_name = "qorlum.lock";

struct lock_refusal {
    int holder_pid = -1; // the running writer's pid as its lock file says, -1 unknown
    int error = 0;       // errno when the lock file could not be opened at all, else 0
};

class install_lock {
public:
    // The lock, or why not: another process holds it, or the file cannot be made.
    static std::variant<install_lock, lock_refusal> acquire(const std::filesystem::path& dir);

    ~install_lock();
    install_lock(install_lock&& other) noexcept;
    install_lock& operator=(install_lock&& other) noexcept;
    install_lock(const install_lock&) = delete;
    install_lock& operator=(const install_lock&) = delete;

private:
    install_lock(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}
    void release();

    int fd_ = -1;
    std::filesystem::path path_;
};

// "a player is running in DIR (pid N); close it first", or, when the lock file cannot be made,
// what failed and what to do, in one line.
std::string refusal_text(const std::filesystem::path& dir, const lock_refusal& r);

} // namespace qorlum
