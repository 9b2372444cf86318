#include "library/install_lock.h"

#include "library/runtime_dir.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace qorlum {

namespace {

// What a holder wrote: its pid (-1 while it has written none: it writes just after locking) and,
// on a second line, what it is when it is not a player.
lock_refusal holder_note(int fd) {
    char text[48] = {};
    const ssize_t got = ::pread(fd, text, sizeof text - 1, 0);
    lock_refusal r;
    if (got <= 0) {
        return r;
    }
    int pid = -1;
    const char* end = text + got;
    const auto [ptr, ec] = std::from_chars(text, end, pid);
    if (ec != std::errc() || (ptr != end && *ptr != '\n') || pid <= 0) {
        return r;
    }
    r.holder_pid = pid;
    const std::string_view kind = ptr == end ? std::string_view() : std::string_view(ptr + 1, end);
    if (kind == "command\n") {
        r.holder = lock_holder::command;
    } else if (kind == "installer\n") {
        r.holder = lock_holder::installer;
    }
    return r;
}

// Whether the name still leads to the file behind fd: a holder removes the file as it lets go,
// and a lock on a removed file excludes nobody.
bool still_named(int fd, const std::filesystem::path& path) {
    struct stat held {};
    struct stat named {};
    return ::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

bool write_note(int fd, lock_holder as) {
    std::string text = std::to_string(::getpid()) + "\n";
    if (as == lock_holder::command) {
        text += "command\n";
    } else if (as == lock_holder::installer) {
        text += "installer\n";
    }
    return ::ftruncate(fd, 0) == 0 &&
           ::pwrite(fd, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size());
}

// An open-file-description write lock: it needs the file open for writing, so only a user who
// may write the file can take it (a reader of the installation cannot), and it goes with the
// last descriptor of the open, however the process ends.
bool lock_now(int fd) {
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    int locked = 0;
    do {
        locked = ::fcntl(fd, F_OFD_SETLK, &whole);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0 && errno == EACCES) {
        errno = EWOULDBLOCK; // the other name of a conflict for fcntl locks
    }
    return locked == 0;
}

// The filesystem cannot hold the file, or we may not write in the directory: the lock is then
// kept in our own runtime directory.
bool read_only_error(int err) {
    return err == EROFS || err == EACCES || err == EPERM;
}

// A directory its group may read, write and search is shared by its group's members (a
// programme of the system service, fed to the phone system by its own user): what its writer
// makes there stays writable for the group's next writer, whatever umask the writer came with.
// Whether it is so shared.
bool share_with_group(const std::filesystem::path& dir) {
    struct stat st {};
    if (::stat(dir.c_str(), &st) == 0 && (st.st_mode & S_IRWXG) == S_IRWXG) {
        const mode_t mask = ::umask(0);
        ::umask(mask & ~static_cast<mode_t>(S_IRWXG));
        return true;
    }
    return false;
}

// Whether a user who may not write the lock file may still open it (for reading) and so hold a
// lock on it: one made before the lock needed writing was 0644.
bool open_to_readers(mode_t mode) {
    return (mode & (S_IROTH | S_IWOTH)) != 0 || ((mode & S_IRGRP) != 0 && (mode & S_IWGRP) == 0);
}

// A lock file open to readers is put aside for a new one only its writers open. The caller
// starts over with the new file; where no new file can be made the old one is locked as it is.
bool replace_open_file(const std::filesystem::path& path, mode_t mode) {
    const std::filesystem::path fresh = path.string() + "." + std::to_string(::getpid());
    const int fd = ::open(fresh.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd < 0) {
        return false;
    }
    ::close(fd);
    if (::rename(fresh.c_str(), path.c_str()) != 0) {
        ::unlink(fresh.c_str());
        return false;
    }
    return true;
}

struct file_lock {
    int fd = -1;
    std::optional<lock_refusal> refused;
};

// The holder's file, made, locked and written, or why not; fd -1 without a refusal where it
// cannot be made at all. Each round loses only to a holder that let go between our open and
// our lock; a bound keeps a lock file replaced without pause from holding us forever.
file_lock lock_file(const std::filesystem::path& path, lock_holder as, mode_t mode) {
    for (int round = 0; round < 100; ++round) {
        // O_NONBLOCK: a FIFO put in the lock's place must not hold the open up.
        const int fd =
            ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, mode);
        if (fd < 0) {
            const int err = errno;
            if (err == ELOOP) {
                return {-1, lock_refusal{-1, err, lock_holder::player, true}};
            }
            if (read_only_error(err)) {
                return {};
            }
            return {-1, lock_refusal{-1, err}};
        }
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            return {-1, lock_refusal{-1, 0, lock_holder::player, true}};
        }
        if (open_to_readers(st.st_mode) && replace_open_file(path, mode)) {
            ::close(fd);
            continue;
        }
        if (!lock_now(fd)) {
            const int err = errno;
            lock_refusal r = err == EWOULDBLOCK ? holder_note(fd) : lock_refusal{-1, err};
            ::close(fd);
            return {-1, r};
        }
        if (!still_named(fd, path)) {
            ::close(fd);
            continue;
        }
        if (!write_note(fd, as)) {
            const int err = errno;
            if (::unlink(path.c_str()) != 0) {
                [[maybe_unused]] const int ignored = ::ftruncate(fd, 0);
            }
            ::close(fd);
            return {-1, lock_refusal{-1, err != 0 ? err : EIO}};
        }
        return {fd, std::nullopt};
    }
    return {-1, lock_refusal{-1, EAGAIN}};
}

// Where the lock of an installation we cannot write in is kept: our own runtime directory,
// under a name from the directory's device and inode, so each user's players of one such
// installation exclude each other and no other user can hold the name.
std::variant<std::filesystem::path, lock_refusal>
runtime_lock_path(const std::filesystem::path& dir) {
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0) {
        return lock_refusal{-1, errno};
    }
    const runtime_dir_result run = runtime_dir();
    if (run.path.empty()) {
        return lock_refusal{-1, run.error};
    }
    return run.path /
           ("qorlum-" + std::to_string(st.st_dev) + "-" + std::to_string(st.st_ino) + ".lock");
}

} // namespace

std::variant<install_lock, lock_refusal> install_lock::acquire(const std::filesystem::path& dir,
                                                               lock_holder as) {
    const std::filesystem::path path = dir / lock_file_name;
    // Group members who may write a shared directory may write its lock file; no one else.
    const mode_t mode = share_with_group(dir) ? 0660 : 0600;
    file_lock file = lock_file(path, as, mode);
    if (file.refused) {
        return *file.refused;
    }
    if (file.fd >= 0) {
        return install_lock(file.fd, path, true);
    }
    auto elsewhere = runtime_lock_path(dir);
    if (auto* refused = std::get_if<lock_refusal>(&elsewhere)) {
        return *refused;
    }
    const std::filesystem::path& run_path = std::get<std::filesystem::path>(elsewhere);
    file = lock_file(run_path, as, 0600);
    if (file.refused) {
        return *file.refused;
    }
    if (file.fd < 0) {
        return lock_refusal{-1, EACCES};
    }
    return install_lock(file.fd, run_path, false);
}

install_lock::~install_lock() {
    release();
}

install_lock::install_lock(install_lock&& other) noexcept
    : fd_(other.fd_), path_(std::move(other.path_)), writable_(other.writable_) {
    other.fd_ = -1;
}

install_lock& install_lock::operator=(install_lock&& other) noexcept {
    if (this != &other) {
        release();
        fd_ = other.fd_;
        path_ = std::move(other.path_);
        writable_ = other.writable_;
        other.fd_ = -1;
    }
    return *this;
}

void install_lock::release() {
    if (fd_ >= 0) {
        // Removed while still locked, so no one can lock this file after us and believe it
        // alone. Where the name cannot be removed, the pid at least does not outlive its holder.
        if (::unlink(path_.c_str()) != 0) {
            [[maybe_unused]] const int ignored = ::ftruncate(fd_, 0);
        }
        ::close(fd_);
        fd_ = -1;
    }
}

std::string refusal_text(const std::filesystem::path& dir, const lock_refusal& r) {
    const std::filesystem::path path = dir / lock_file_name;
    if (r.not_a_file) {
        return path.string() + " is not a regular file; it was left as it is: move it away, then "
                               "run the command again";
    }
    if (r.error != 0) {
        return "cannot make the lock file " + path.string() + ": " + std::strerror(r.error) +
               "; check that the directory exists and you may write in it";
    }
    const std::string pid = r.holder_pid > 0 ? " (pid " + std::to_string(r.holder_pid) + ")" : "";
    switch (r.holder) {
    case lock_holder::command:
        return "another qorlum-tool command" + pid + " is writing in " + dir.string() +
               "; run this one again when it has finished";
    case lock_holder::installer:
        return "the installer" + pid + " is writing in " + dir.string() +
               "; run this again when it has finished";
    case lock_holder::player:
        break;
    }
    return "a player is running in " + dir.string() + pid + "; close it first";
}

} // namespace qorlum
