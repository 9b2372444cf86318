#include "notify_protocol.h"
#include "tool_libraries.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace qorlum::tool {

namespace {

// A whole decimal number of type T, or none (signs, spaces and trailing text are refused).
template <typename T> std::optional<T> number(const char* text) {
    T value{};
    const char* end = text + std::strlen(text);
    const auto [at, ec] = std::from_chars(text, end, value);
    if (ec != std::errc{} || at != end || at == text) {
        return std::nullopt;
    }
    return value;
}

} // namespace

int notify_send(const char* socket, std::string_view state) {
    if (!socket || socket[0] == '\0') {
        return 0;
    }
    const std::size_t length = std::strlen(socket);
    if (socket[0] != '/' && socket[0] != '@') {
        return -EAFNOSUPPORT;
    }
    sockaddr_un to{};
    to.sun_family = AF_UNIX;
    // A path needs its terminating NUL in sun_path; an abstract name has none.
    if (length > sizeof(to.sun_path) - (socket[0] == '/' ? 1 : 0)) {
        return -EINVAL;
    }
    std::memcpy(to.sun_path, socket, length);
    if (socket[0] == '@') {
        to.sun_path[0] = '\0';
    }
    const auto to_length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + length);
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -errno;
    }
    // MSG_NOSIGNAL: a manager gone away is an error here, never a SIGPIPE that ends the player.
    const ssize_t sent = ::sendto(fd, state.data(), state.size(), MSG_NOSIGNAL,
                                  reinterpret_cast<const sockaddr*>(&to), to_length);
    const int sent_errno = errno;
    ::close(fd);
    if (sent < 0) {
        return -sent_errno;
    }
    return static_cast<std::size_t>(sent) == state.size() ? 1 : -EMSGSIZE;
}

int notify_service(std::string_view state) {
    return notify_send(std::getenv("NOTIFY_SOCKET"), state);
}

std::optional<std::chrono::microseconds> watchdog_interval(const char* usec, const char* pid,
                                                           pid_t self) {
    if (!usec) {
        return std::nullopt;
    }
    const auto interval = number<std::uint64_t>(usec);
    // Zero and the manager's "infinity" (all ones) ask for no pings.
    if (!interval || *interval == 0 || *interval == std::numeric_limits<std::uint64_t>::max() ||
        *interval > static_cast<std::uint64_t>(std::chrono::microseconds::max().count())) {
        return std::nullopt;
    }
    if (pid) {
        const auto owner = number<pid_t>(pid);
        if (!owner || *owner <= 0 || *owner != self) {
            return std::nullopt; // meant for another process of the unit
        }
    }
    return std::chrono::microseconds(static_cast<std::chrono::microseconds::rep>(*interval));
}

std::optional<std::chrono::microseconds> service_watchdog() {
    return watchdog_interval(std::getenv("WATCHDOG_USEC"), std::getenv("WATCHDOG_PID"), ::getpid());
}

} // namespace qorlum::tool
