/*
 * Spools one request's bytes into a file with a unique name. The constructor makes the file,
 * write() appends and counts against the limit, and finish() must succeed before the file at
 * path() counts as whole. Any refusal goes through discard(), after which fd_ is -1 and later
 * writes return false.
 */
#include "upload_spool.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qorlum::console {

upload_spool::upload_spool(const std::filesystem::path& dir, std::uint64_t limit) : limit_(limit) {
    const std::filesystem::path folder = dir / upload_folder_name;
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        error_ = folder.string() + " cannot be made (" + std::strerror(errno) + ")";
        return;
    }
    std::string name = (folder / "upload-XXXXXX").string();
    fd_ = ::mkostemp(name.data(), O_CLOEXEC); // 0600
    if (fd_ < 0) {
        error_ = folder.string() + " takes no file (" + std::strerror(errno) + ")";
        return;
    }
    path_ = name;
}

upload_spool::~upload_spool() {
    discard();
}

void upload_spool::discard() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!path_.empty()) {
        ::unlink(path_.c_str());
        path_.clear();
    }
}

bool upload_spool::write(const char* data, std::size_t size) {
    if (fd_ < 0) {
        return false;
    }
    // size_ never exceeds limit_, so the subtraction cannot wrap. A chunk that would cross the
    // limit is refused whole: with 19 MiB of 20 written, a 2 MiB chunk writes nothing.
    if (size > limit_ - size_) {
        over_ = true;
        discard();
        return false;
    }
    while (size > 0) {
        const ssize_t n = ::write(fd_, data, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            error_ = "the upload could not be written (" + std::string(std::strerror(errno)) + ")";
            discard();
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
        size_ += static_cast<std::uint64_t>(n);
    }
    return true;
}

bool upload_spool::finish() {
    if (fd_ < 0) {
        return false;
    }
    const bool synced = ::fsync(fd_) == 0;
    const bool closed = ::close(fd_) == 0;
    // Cleared before the failure path, so discard() only unlinks and does not close the descriptor
    // twice.
    fd_ = -1;
    if (!synced || !closed) {
        error_ = "the upload could not be written (" + std::string(std::strerror(errno)) + ")";
        discard();
        return false;
    }
    finished_ = true;
    return true;
}

} // namespace qorlum::console
