/*
 * Owns one descriptor and moves bytes through it at explicit offsets, with size_ marking where the
 * next append goes. The factories give an object only once a descriptor is open, and it is closed
 * when the object dies or another is moved into it. Transfers loop until all bytes are done, so
 * short counts and interrupted calls do not reach the caller.
 */
#include "spool_file.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace qorlum::tool {

spool_file::~spool_file() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

spool_file& spool_file::operator=(spool_file&& other) noexcept {
    // Without this test a self-move would close the very descriptor it should keep.
    if (this != &other) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = other.fd_;
        size_ = other.size_;
        // Left in both objects, the number would be closed twice, and the second close could hit a
        // file opened since under the same number.
        other.fd_ = -1;
    }
    return *this;
}

std::optional<spool_file> spool_file::anonymous(const std::filesystem::path& dir) {
    // O_TMPFILE takes the directory as its path, makes a nameless file in it, and needs a writing
    // mode among the flags.
    int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) {
        // A file system without unnamed files: a named one, its name removed at once.
        std::filesystem::path made;
        auto named = temporary(dir, made);
        if (!named) {
            return std::nullopt;
        }
        ::unlink(made.c_str());
        return named;
    }
    return spool_file(fd, 0);
}

std::optional<spool_file> spool_file::temporary(const std::filesystem::path& dir,
                                                std::filesystem::path& made) {
    std::string name = (dir / ".spool-XXXXXX").string();
    // mkostemp puts the chosen name over the six X's, so it needs a writable copy with its own
    // terminating null.
    std::vector<char> buf(name.begin(), name.end());
    buf.push_back('\0');
    const int fd = ::mkostemp(buf.data(), O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    made = buf.data();
    return spool_file(fd, 0);
}

std::optional<spool_file> spool_file::open_read(const std::filesystem::path& path) {
    // O_NOFOLLOW refuses a symbolic link as the last part of the path; the fstat below turns away
    // directories and devices, which would open.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        return std::nullopt;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    return spool_file(fd, static_cast<std::uint64_t>(st.st_size));
}

// The size moves only after a full write, so an append that follows a failed one starts at the old
// end and covers the partial bytes.
bool spool_file::append(std::span<const std::uint8_t> bytes) {
    if (!write_at(size_, bytes)) {
        return false;
    }
    size_ += bytes.size();
    return true;
}

bool spool_file::write_at(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // A short write goes on where it stopped: if 30 of 100 bytes at offset 40 are taken, the
        // next call writes 70 at offset 70.
        const ssize_t n = ::pwrite(fd_, bytes.data() + done, bytes.size() - done,
                                   static_cast<off_t>(offset + done));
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

std::size_t spool_file::read_at(std::uint64_t offset, std::span<std::uint8_t> out) const {
    std::size_t done = 0;
    while (done < out.size()) {
        const ssize_t n =
            ::pread(fd_, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // Zero is the end of the file and a negative count an error; the caller sees either as a
        // total below out.size().
        if (n <= 0) {
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    return done;
}

bool spool_file::sync() {
    return ::fsync(fd_) == 0;
}

void spool_file::touch() {
    ::futimens(fd_, nullptr);
}

} // namespace qorlum::tool
