#include "control/control_client.h"

#include "control/control_socket.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>

namespace qorlum {

std::optional<control_client> control_client::connect(const std::filesystem::path& dir, int* why) {
    int ignored = 0;
    int& error = why != nullptr ? *why : ignored;
    const int dir_fd = ::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd < 0) {
        error = errno;
        return std::nullopt;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = errno;
        ::close(dir_fd);
        return std::nullopt;
    }
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string address = control_socket_address(dir_fd);
    std::memcpy(addr.sun_path, address.c_str(), address.size() + 1);
    int rc = 0;
    do {
        rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    } while (rc != 0 && errno == EINTR);
    error = rc != 0 ? errno : 0;
    ::close(dir_fd);
    if (rc != 0) {
        ::close(fd);
        return std::nullopt;
    }
    return control_client(fd);
}

control_client::~control_client() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

control_client::control_client(control_client&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), pending_(std::move(other.pending_)),
      timed_out_(other.timed_out_) {}

control_client& control_client::operator=(control_client&& other) noexcept {
    std::swap(fd_, other.fd_);
    pending_.swap(other.pending_);
    std::swap(timed_out_, other.timed_out_);
    return *this;
}

bool control_client::send(const std::string& line) {
    const std::string out = line + '\n';
    std::size_t done = 0;
    while (done < out.size()) {
        const ssize_t put = ::send(fd_, out.data() + done, out.size() - done, MSG_NOSIGNAL);
        if (put < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        done += static_cast<std::size_t>(put);
    }
    return true;
}

std::optional<std::string> control_client::receive(int timeout_ms) {
    timed_out_ = false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (true) {
        const std::size_t nl = pending_.find('\n');
        if (nl != std::string::npos) {
            std::string line = pending_.substr(0, nl);
            pending_.erase(0, nl + 1);
            return line;
        }
        if (timeout_ms >= 0) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                until - std::chrono::steady_clock::now());
            pollfd p{fd_, POLLIN, 0};
            const int ready = left.count() > 0 ? ::poll(&p, 1, static_cast<int>(left.count())) : 0;
            if (ready < 0 && errno == EINTR) {
                continue;
            }
            if (ready == 0) {
                timed_out_ = true;
                return std::nullopt;
            }
        }
        char buf[4096];
        const ssize_t got = ::recv(fd_, buf, sizeof buf, 0);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return std::nullopt;
        }
        pending_.append(buf, static_cast<std::size_t>(got));
    }
}

} // namespace qorlum
