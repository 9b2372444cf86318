#include "library/raw_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qorlum {

namespace {

int open_retrying(const std::filesystem::path& path, int flags) {
    int fd;
    do {
        fd = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    return fd;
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

raw_file raw_file::create(const std::filesystem::path& path) {
    return raw_file(open_retrying(path, O_WRONLY | O_CREAT | O_TRUNC));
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
    std::size_t done = 0;
    while (done < out.size()) {
        ssize_t n = ::read(fd_, out.data() + done, out.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    return done;
}

bool raw_file::write_all(std::span<const std::uint8_t> bytes) {
    if (fd_ < 0) {
        return false;
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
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
