// An exclusive, non-blocking flock on a lock file in a directory, for the fleet's writers that
// must not meet themselves: two publishes of one channel, two fetches of one installation. The
// lock goes with the process however it ends; the file stays (removing it would let a second
// writer lock a new file while the first still holds the old one).
#pragma once

#include <filesystem>

namespace qorlum::fleet {

class dir_lock {
public:
    dir_lock(const std::filesystem::path& dir, const char* name);
    ~dir_lock();
    dir_lock(const dir_lock&) = delete;
    dir_lock& operator=(const dir_lock&) = delete;
    // Whether this process holds it now (taken on the first call; false when another holds it
    // or the file cannot be made).
    bool held();

private:
    int fd_;
    bool held_ = false;
};

} // namespace qorlum::fleet
