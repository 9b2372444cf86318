#include "library/raw_file.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace qorlum {

namespace {

int open_retrying(const std::filesystem::path& path, int flags, unsigned mode = 0666) {
    int fd;
    do {
        fd = ::open(path.c_str(), flags | O_CLOEXEC, static_cast<mode_t>(mode));
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// The one loop of every read and write: `step(at, done)` moves what it can of the bytes from
// `done` on and returns the count or -1; an interrupted step is tried again. Returns the bytes
// moved, all of them unless an error or the end of the file stopped it (a write that moves
// nothing is an error: errno is ENOSPC when the system gave none).
template <typename Step> std::size_t move_all(std::size_t size, bool writing, Step step) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = step(done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            if (n == 0 && writing) {
                errno = ENOSPC;
            }
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    return done;
}

// The checks every descriptor read as a data file passes: a regular file, open for reading, in
// blocking mode. Closes `fd` and says why when it fails them.
int checked_for_reading(int fd, open_failure& failure) {
    struct stat st {};
    const int flags = ::fcntl(fd, F_GETFL);
    if (::fstat(fd, &st) != 0 || flags < 0) {
        failure = open_failure::unreadable;
    } else if (!S_ISREG(st.st_mode)) {
        failure = open_failure::not_a_file;
    } else if ((flags & O_ACCMODE) == O_WRONLY) {
        failure = open_failure::unreadable;
    } else if (::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        // Reads of a regular file never return EAGAIN, but a short read must only ever mean
        // the end of the file: the descriptor goes back to blocking reads.
        failure = open_failure::unreadable;
    }
    if (failure != open_failure::none) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

raw_file& raw_file::operator=(raw_file&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

raw_file raw_file::open_read(const std::filesystem::path& path, open_failure* why) {
    open_failure failure = open_failure::none;
    // O_NONBLOCK so that opening a FIFO with no writer returns at once instead of waiting.
    int fd = open_retrying(path, O_RDONLY | O_NONBLOCK);
    if (fd < 0) {
        failure = errno == ENOENT || errno == ENOTDIR ? open_failure::not_found
                                                      : open_failure::unreadable;
    } else {
        fd = checked_for_reading(fd, failure);
    }
    if (why != nullptr) {
        *why = failure;
    }
    return raw_file(fd);
}

raw_file raw_file::adopt_read(int fd, open_failure* why) {
    open_failure failure = open_failure::none;
    if (fd < 0) {
        failure = open_failure::not_found;
    } else {
        fd = checked_for_reading(fd, failure);
    }
    // Its offset is shared with whoever passed it: reading starts at the beginning.
    if (fd >= 0 && ::lseek(fd, 0, SEEK_SET) != 0) {
        ::close(fd);
        fd = -1;
        failure = open_failure::unreadable;
    }
    if (why != nullptr) {
        *why = failure;
    }
    return raw_file(fd);
}

raw_file raw_file::create(const std::filesystem::path& path, unsigned mode) {
    return raw_file(open_retrying(path, O_WRONLY | O_CREAT | O_TRUNC, mode));
}

raw_file raw_file::open_write(const std::filesystem::path& path) {
    raw_file f(open_retrying(path, O_WRONLY | O_CREAT));
    if (f && ::lseek(f.fd_, 0, SEEK_END) < 0) {
        f.close();
    }
    return f;
}

raw_file raw_file::create_unique(const std::filesystem::path& dir, std::string_view prefix,
                                 std::filesystem::path& made) {
    std::string name = (dir / prefix).string();
    name += "XXXXXX";
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0) {
        made = name;
    }
    return raw_file(fd);
}

raw_file raw_file::anonymous(const std::filesystem::path& dir) {
    const int fd = open_retrying(dir, O_TMPFILE | O_RDWR, 0600);
    if (fd >= 0) {
        return raw_file(fd);
    }
    // A file system without unnamed files: a named one, its name removed at once.
    std::filesystem::path made;
    raw_file named = create_unique(dir, ".spool-", made);
    if (named) {
        ::unlink(made.c_str());
    }
    return named;
}

raw_file raw_file::open_append(const std::filesystem::path& path) {
    return raw_file(open_retrying(path, O_WRONLY | O_APPEND));
}

raw_file raw_file::duplicate_of(int fd) {
    return raw_file(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
}

std::size_t raw_file::read(std::span<std::uint8_t> out) {
    if (fd_ < 0) {
        return 0;
    }
    return move_all(out.size(), false, [&](std::size_t done) {
        return ::read(fd_, out.data() + done, out.size() - done);
    });
}

bool raw_file::write_all(std::span<const std::uint8_t> bytes) {
    return fd_ >= 0 && move_all(bytes.size(), true, [&](std::size_t done) {
                           return ::write(fd_, bytes.data() + done, bytes.size() - done);
                       }) == bytes.size();
}

std::size_t raw_file::read_at(std::uint64_t offset, std::span<std::uint8_t> out) const {
    if (fd_ < 0) {
        return 0;
    }
    return move_all(out.size(), false, [&](std::size_t done) {
        return ::pread(fd_, out.data() + done, out.size() - done,
                       static_cast<off_t>(offset + done));
    });
}

bool raw_file::write_at(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    return fd_ >= 0 && move_all(bytes.size(), true, [&](std::size_t done) {
                           return ::pwrite(fd_, bytes.data() + done, bytes.size() - done,
                                           static_cast<off_t>(offset + done));
                       }) == bytes.size();
}

bool raw_file::truncate(std::uint64_t size) {
    return fd_ >= 0 && ::ftruncate(fd_, static_cast<off_t>(size)) == 0;
}

bool raw_file::seek(std::int64_t offset) {
    return fd_ >= 0 && offset >= 0 && ::lseek(fd_, offset, SEEK_SET) == offset;
}

bool raw_file::seek_relative(std::int64_t delta) {
    return fd_ >= 0 && ::lseek(fd_, delta, SEEK_CUR) >= 0;
}

std::int64_t raw_file::size() const {
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) {
        return -1;
    }
    return st.st_size;
}

bool raw_file::sync() {
    return fd_ >= 0 && ::fsync(fd_) == 0;
}

bool raw_file::touch() {
    return fd_ >= 0 && ::futimens(fd_, nullptr) == 0;
}

void raw_file::close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

void remove_file(const std::filesystem::path& path) {
    ::unlink(path.c_str());
}

} // namespace qorlum
