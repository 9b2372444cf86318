// The notify protocol against a real datagram socket: a state reaches a socket bound to a path
// or to an abstract name whole, a missing socket is no error and sends nothing, a name that is no
// socket address is refused; and which WATCHDOG_USEC / WATCHDOG_PID values ask for pings.
#include "notify_protocol.h"

#include "temp_dir.h"
#include "tool_libraries.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string>

namespace qorlum::tool {

namespace {

// A datagram socket bound to `name` (a path, or '@' and an abstract name) that a test reads.
class receiver {
public:
    // The name is copied without a length check, so it must fit in `sun_path`. A failure shows in
    // `bound()`, which a test asserts before it sends.
    explicit receiver(const std::string& name) {
        fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un at{};
        at.sun_family = AF_UNIX;
        std::memcpy(at.sun_path, name.data(), name.size());
        // On Linux a leading NUL byte marks an abstract name, which has no file behind it.
        if (name[0] == '@') {
            at.sun_path[0] = '\0';
        }
        // The length covers just the name's own bytes. Trailing zeros would count as part of an
        // abstract name, and a sender using the exact name would not find this socket.
        bound_ = fd_ >= 0 &&
                 ::bind(fd_, reinterpret_cast<const sockaddr*>(&at),
                        static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size())) == 0;
    }
    // Closing does not remove the file of a socket bound to a path; that goes with the test's
    // temporary directory.
    ~receiver() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    // A copy would close the same descriptor a second time.
    receiver(const receiver&) = delete;
    receiver& operator=(const receiver&) = delete;

    bool bound() const { return bound_; }

    // The next datagram, waiting up to `ms`; empty when none came.
    std::string next(int ms) const {
        pollfd p{fd_, POLLIN, 0};
        // A timeout (0) and an error (-1) both read as no datagram.
        if (::poll(&p, 1, ms) != 1) {
            return {};
        }
        char buffer[4096];
        // One call takes one datagram, and whatever exceeds the buffer would be lost; the states
        // sent here are far shorter. MSG_DONTWAIT leaves all the waiting to `poll`, so `ms` stays
        // the limit.
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
        return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
    }

private:
    int fd_ = -1;
    bool bound_ = false;
};

// Two of the states hold a newline, which must not split them into separate datagrams.
const std::string kStates[] = {"READY=1\nSTATUS=playing 2 messages", "WATCHDOG=1",
                               "STOPPING=1\nSTATUS=stopping"};

TEST(NotifyProtocol, StatesReachASocketBoundToAPathWhole) {
    const test::temp_dir dir;
    const std::string path = (dir / "notify").string();
    const receiver r(path);
    ASSERT_TRUE(r.bound()) << std::strerror(errno);
    for (const std::string& state : kStates) {
        // 1 means sent. The socket is bound already and the kernel keeps the datagram, so one
        // thread can send and then read.
        EXPECT_EQ(notify_send(path.c_str(), state), 1);
        EXPECT_EQ(r.next(10000), state);
    }
}

TEST(NotifyProtocol, AnAtNamesAnAbstractSocket) {
    // Abstract names are shared between processes, so the process id keeps test runs at the same
    // time apart.
    const std::string name = "@qorlum-notify-test-" + std::to_string(::getpid());
    const receiver r(name);
    ASSERT_TRUE(r.bound()) << std::strerror(errno);
    for (const std::string& state : kStates) {
        EXPECT_EQ(notify_send(name.c_str(), state), 1);
        EXPECT_EQ(r.next(10000), state);
    }
}

// `result` is a negative errno value, or 0 where no socket is named at all.
struct refused_case {
    const char* name;
    std::string socket;
    int result;
};

const refused_case kRefused[] = {
    {"relative_path", "run/notify", -EAFNOSUPPORT},
    {"longer_than_a_socket_address", "/" + std::string(200, 'x'), -EINVAL},
    {"a_path_no_socket_is_bound_to", "/nonexistent-qorlum-dir/notify", -ENOENT},
    {"an_abstract_name_nobody_holds", "@qorlum-notify-nobody-holds-this", -ECONNREFUSED},
    {"empty_is_no_socket", "", 0},
};

class notify_refused : public testing::TestWithParam<refused_case> {};

TEST_P(notify_refused, says_why_nothing_was_sent) {
    EXPECT_EQ(notify_send(GetParam().socket.c_str(), "READY=1"), GetParam().result);
}

INSTANTIATE_TEST_SUITE_P(notify_send, notify_refused, testing::ValuesIn(kRefused),
                         [](const auto& info) { return std::string(info.param.name); });

// `getenv` returns null for an unset variable, and that counts the same as an empty name.
TEST(NotifyProtocol, NoVariableIsNoSocket) {
    EXPECT_EQ(notify_send(nullptr, "READY=1"), 0);
}

// A null `usec` or `pid` stands for an unset variable. An unset pid leaves the interval valid for
// any process, but an empty one is refused. 18446744073709551615 is the largest unsigned 64-bit
// value and means no limit; the 20 nines do not fit in 64 bits.
struct watchdog_case {
    const char* name;
    const char* usec;
    const char* pid;
    long long interval; // microseconds; -1: no pings asked for
};

// This process is 4242 here.
const watchdog_case kWatchdogs[] = {
    {"thirty_seconds_for_any_process", "30000000", nullptr, 30000000},
    {"thirty_seconds_for_this_process", "30000000", "4242", 30000000},
    {"meant_for_another_process", "30000000", "4243", -1},
    {"no_variable", nullptr, nullptr, -1},
    {"no_variable_whatever_the_pid", nullptr, "4242", -1},
    {"zero", "0", nullptr, -1},
    {"infinity", "18446744073709551615", nullptr, -1},
    {"past_any_interval", "99999999999999999999", nullptr, -1},
    {"not_a_number", "30s", nullptr, -1},
    {"empty", "", nullptr, -1},
    {"signed", "-1", nullptr, -1},
    {"pid_not_a_number", "30000000", "42x", -1},
    {"pid_empty", "30000000", "", -1},
    {"pid_zero", "30000000", "0", -1},
};

class watchdog_cases : public testing::TestWithParam<watchdog_case> {};

TEST_P(watchdog_cases, asks_for_pings_only_when_meant_for_this_process) {
    const watchdog_case& c = GetParam();
    // The process id is an argument, so the table can use a fixed 4242 instead of the real one.
    const auto interval = watchdog_interval(c.usec, c.pid, 4242);
    if (c.interval < 0) {
        // The message is built only when the check fails, that is, when there is an interval to
        // count.
        EXPECT_FALSE(interval.has_value()) << interval->count();
    } else {
        // ASSERT leaves the test here, since the next line must not read an empty optional.
        ASSERT_TRUE(interval.has_value());
        EXPECT_EQ(interval->count(), c.interval);
    }
}

INSTANTIATE_TEST_SUITE_P(watchdog_interval, watchdog_cases, testing::ValuesIn(kWatchdogs),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

} // namespace qorlum::tool
