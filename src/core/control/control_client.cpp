/*
 * Connects a tool to the player of one directory and trades newline-ended text lines over a Unix
 * stream socket. The connection is first tried at the socket file, then at an abstract name; both
 * come from one open directory handle. A client then owns the connected descriptor until it is
 * destroyed or moved from. Sending loops until the whole line is out, while receiving collects
 * bytes in a buffer that outlives the call, so bytes read beyond one line serve the next.
 */
#include "control/control_client.h"

#include "control/control_socket.h"

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>

namespace qorlum {

namespace {

int connect_retrying(int fd, const sockaddr_un& addr, socklen_t length) {
    int rc = 0;
    do {
        rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), length);
    } while (rc != 0 && errno == EINTR);
    return rc;
}

// The player behind an abstract socket, which has no file permissions to vouch for it: one of
// this user, of the directory's owner, or root. Anyone else may have taken the name first.
bool trusted_player(int fd, int dir_fd) {
    // Either lookup failing counts as a refusal. With a client of uid 1000 and a directory owned
    // by 1001, a player of uid 0, 1000 or 1001 passes and one of 1002 does not.
    ucred cred{};
    socklen_t len = sizeof cred;
    struct stat st {};
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || ::fstat(dir_fd, &st) != 0) {
        return false;
    }
    return cred.uid == ::geteuid() || cred.uid == st.st_uid || cred.uid == 0;
}

} // namespace

std::optional<control_client> control_client::connect(const std::filesystem::path& dir, int* why) {
    int ignored = 0;
    int& error = why != nullptr ? *why : ignored;
    // Both socket addresses and the owner check work from this one handle, so it has to stay open
    // until the last attempt is over. O_PATH needs no read permission on the directory itself.
    const int dir_fd = ::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd < 0) {
        error = errno;
        return std::nullopt;
    }
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = errno;
        ::close(dir_fd);
        return std::nullopt;
    }
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string address = control_socket_address(dir_fd);
    std::memcpy(addr.sun_path, address.c_str(), address.size() + 1);
    int rc = connect_retrying(fd, addr, sizeof addr);
    // The file socket's error is the one to report: the abstract one is only a fallback.
    error = rc != 0 ? errno : 0;
    if (rc != 0 && (errno == ENOENT || errno == ECONNREFUSED)) {
        // No socket file, or one left over: a player on a read-only directory listens on the
        // abstract socket named after it.
        const std::string name = control_socket_abstract_name(dir_fd);
        ::close(fd);
        // A socket whose connect failed is not reused: its state is unspecified by POSIX.
        fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd >= 0 && !name.empty()) {
            addr = sockaddr_un{};
            addr.sun_family = AF_UNIX;
            std::memcpy(addr.sun_path + 1, name.data(), name.size());
            // An abstract name starts after a zero byte and is not zero-terminated, so the length
            // must be exact: trailing zeros would count as part of the name. A 20-byte name gives
            // 2 + 1 + 20 = 23.
            rc = connect_retrying(
                fd, addr,
                static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size()));
            // A refused peer leaves `error` at the file socket's errno.
            if (rc == 0 && !trusted_player(fd, dir_fd)) {
                rc = -1;
            }
            if (rc == 0) {
                error = 0;
            }
        } else {
            rc = -1;
        }
    }
    ::close(dir_fd);
    if (rc != 0) {
        if (fd >= 0) {
            ::close(fd);
        }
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

// Swapping hands the old descriptor to `other`, whose destructor closes it.
control_client& control_client::operator=(control_client&& other) noexcept {
    std::swap(fd_, other.fd_);
    pending_.swap(other.pending_);
    std::swap(timed_out_, other.timed_out_);
    return *this;
}

bool control_client::send(const std::string& line, int pass_fd) {
    const std::string out = line + '\n';
    std::size_t done = 0;
    while (done < out.size()) {
        iovec iov{const_cast<char*>(out.data() + done), out.size() - done};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))]{};
        msghdr msg{};
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        if (pass_fd >= 0) {
            // Only with the first bytes that go: the player gives it to the line that holds them.
            msg.msg_control = control;
            msg.msg_controllen = sizeof control;
            cmsghdr* cm = CMSG_FIRSTHDR(&msg);
            cm->cmsg_level = SOL_SOCKET;
            cm->cmsg_type = SCM_RIGHTS;
            cm->cmsg_len = CMSG_LEN(sizeof(int));
            std::memcpy(CMSG_DATA(cm), &pass_fd, sizeof pass_fd);
        }
        // MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of a SIGPIPE that would end
        // the tool.
        const ssize_t put = ::sendmsg(fd_, &msg, MSG_NOSIGNAL);
        if (put < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        done += static_cast<std::size_t>(put);
        // Some bytes went, and the descriptor with them; if 4 of 10 were taken, the other 6 go
        // without it. An interrupted call skips this, so its retry still carries the descriptor.
        pass_fd = -1;
    }
    return true;
}

std::optional<std::string> control_client::receive(int timeout_ms) {
    timed_out_ = false;
    // Fixed once, so that interruptions and partial lines do not extend the wait.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (true) {
        // Looked for before any wait: if one read brought "a\nb\n", the second call returns "b"
        // without touching the socket.
        const std::size_t nl = pending_.find('\n');
        if (nl != std::string::npos) {
            std::string line = pending_.substr(0, nl);
            pending_.erase(0, nl + 1);
            return line;
        }
        if (timeout_ms >= 0) {
            // Rounded up, so 0.3 ms left still polls for 1 ms instead of counting as expired.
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
        // Closing and errors end alike, with `timed_out_` still false; an unfinished line stays in
        // `pending_` and is not returned.
        if (got <= 0) {
            return std::nullopt;
        }
        pending_.append(buf, static_cast<std::size_t>(got));
    }
}

} // namespace qorlum
