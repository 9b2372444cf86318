#include "library/install_lock.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qorlum {

namespace {

// The pid a holder wrote, or -1 while it has written none (it writes just after locking).
int holder_pid(int fd) {
    char text[24] = {};
    const ssize_t got = ::pread(fd, text, sizeof text - 1, 0);
    if (got <= 0) {
        return -1;
    }
    int pid = -1;
    const char* end = text + got;
    const auto [ptr, ec] = std::from_chars(text, end, pid);
    if (ec != std::errc() || (ptr != end && *ptr != '\n') || pid <= 0) {
        return -1;
    }
    return pid;
}

// Whether the name still leads to the file behind fd: a holder removes the file as it lets go,
// and a lock on a removed file excludes nobody.
bool still_named(int fd, const std::filesystem::path& path) {
    struct stat held {};
    struct stat named {};
    return ::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

bool write_pid(int fd) {
    const std::string text = std::to_string(::getpid()) + "\n";
    return ::ftruncate(fd, 0) == 0 &&
           ::pwrite(fd, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size());
}

} // namespace

std::variant<install_lock, lock_refusal> install_lock::acquire(const std::filesystem::path& dir) {
    const std::filesystem::path path = dir / lock_file_name;
    // Each round loses only to a holder that let go between our open and our lock; a bound
    // keeps a directory whose lock file is replaced without pause from holding us forever.
    for (int round = 0; round < 100; ++round) {
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) {
            return lock_refusal{-1, errno};
        }
        int locked = 0;
        do {
            locked = ::flock(fd, LOCK_EX | LOCK_NB);
        } while (locked != 0 && errno == EINTR);
        if (locked != 0) {
            const int err = errno;
            const lock_refusal r{err == EWOULDBLOCK ? holder_pid(fd) : -1,
                                 err == EWOULDBLOCK ? 0 : err};
            ::close(fd);
            return r;
        }
        if (!still_named(fd, path)) {
            ::close(fd);
            continue;
        }
        if (!write_pid(fd)) {
            const int err = errno;
            install_lock held(fd, path); // lets go and removes the file
            return lock_refusal{-1, err != 0 ? err : EIO};
        }
        return install_lock(fd, path);
    }
    return lock_refusal{-1, EAGAIN};
}

install_lock::~install_lock() {
    release();
}

install_lock::install_lock(install_lock&& other) noexcept
    : fd_(other.fd_), path_(std::move(other.path_)) {
    other.fd_ = -1;
}

install_lock& install_lock::operator=(install_lock&& other) noexcept {
    if (this != &other) {
        release();
        fd_ = other.fd_;
        path_ = std::move(other.path_);
        other.fd_ = -1;
    }
    return *this;
}

void install_lock::release() {
    if (fd_ < 0) {
        return;
    }
    // Removed while still locked, so no one can lock this file after us and believe it alone.
    // Where the name cannot be removed, the pid at least does not outlive its holder.
    if (::unlink(path_.c_str()) != 0) {
        [[maybe_unused]] const int ignored = ::ftruncate(fd_, 0);
    }
    ::close(fd_);
    fd_ = -1;
}

std::string refusal_text(const std::filesystem::path& dir, const lock_refusal& r) {
    if (r.error != 0) {
        return "cannot make the lock file " + (dir / lock_file_name).string() + ": " +
               std::strerror(r.error) + "; check that the directory exists and you may write in it";
    }
    std::string text = "a player is running in " + dir.string();
    if (r.holder_pid > 0) {
        text += " (pid " + std::to_string(r.holder_pid) + ")";
    }
    return text + "; close it first";
}

} // namespace qorlum
