// `passed_fd`: a descriptor a client passed over the control socket with a request (SCM_RIGHTS),
// owned until a handler takes it out to check and read it. Unchecked: it may be anything the
// client had open.
#pragma once

#include <memory>
#include <utility>

namespace qorlum {

class passed_fd {
public:
    explicit passed_fd(int fd) : fd_(fd) {}
    ~passed_fd(); // closes it unless released
    passed_fd(const passed_fd&) = delete;
    passed_fd& operator=(const passed_fd&) = delete;
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

// Null when the client passed none.
using passed_file = std::shared_ptr<passed_fd>;

} // namespace qorlum
