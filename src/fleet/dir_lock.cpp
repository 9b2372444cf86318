/*
 * Opens the lock file once at construction and tries the flock on each held() call until one
 * succeeds; closing the descriptor releases it.
 */
#include "fleet/dir_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace qorlum::fleet {

dir_lock::dir_lock(const std::filesystem::path& dir, const char* name)
    : fd_(::open((dir / name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666)) {}

dir_lock::~dir_lock() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

bool dir_lock::held() {
    held_ = held_ || (fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) == 0);
    return held_;
}

} // namespace qorlum::fleet
