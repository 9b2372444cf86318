// A player on a read-only directory is reached through the abstract socket named after the
// directory; as that socket has no file mode to say whose it is, a client talks only to a
// player of its own user, of the directory's owner or root, never to whoever took the name.
#include "temp_dir.h"

#include "control/control_client.h"
#include "control/control_socket.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qorlum::test {

namespace {

struct abstract_case {
    const char* name;
    bool other_user; // the listener runs as nobody, the directory is this user's
    bool reached;
};

const abstract_case kAbstractCases[] = {
    {"the_players_own_user", false, true},
    {"another_user_holding_the_name", true, false},
};

class abstract_socket : public ::testing::TestWithParam<abstract_case> {};

// A listener on the directory's abstract name, in a child process (as `nobody` when asked);
// its pid once it listens, or -1.
pid_t listen_abstract(const std::string& name, bool other_user) {
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) {
        return -1;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        if (other_user && (::setgid(65534) != 0 || ::setuid(65534) != 0)) {
            ::_exit(1);
        }
        const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::memcpy(addr.sun_path + 1, name.data(), name.size());
        const auto length =
            static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
        if (s < 0 || ::bind(s, reinterpret_cast<const sockaddr*>(&addr), length) != 0 ||
            ::listen(s, 4) != 0 || ::write(ready[1], "x", 1) != 1) {
            ::_exit(1);
        }
        while (true) {
            ::pause();
        }
    }
    ::close(ready[1]);
    char got = 0;
    const bool listening = child > 0 && ::read(ready[0], &got, 1) == 1;
    ::close(ready[0]);
    if (!listening && child > 0) {
        ::waitpid(child, nullptr, 0);
    }
    return listening ? child : -1;
}

TEST_P(abstract_socket, is_talked_to_only_when_its_holder_may_hold_the_directory) {
    const abstract_case& c = GetParam();
    if (c.other_user && ::geteuid() != 0) {
        GTEST_SKIP() << "a listener of another user can only be made as root";
    }
    temp_dir dir;
    const int dir_fd = ::open(dir.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(dir_fd, 0);
    const std::string name = control_socket_abstract_name(dir_fd);
    ::close(dir_fd);
    ASSERT_FALSE(name.empty());
    // No socket file in the directory: the abstract name is the only way in.
    const pid_t listener = listen_abstract(name, c.other_user);
    ASSERT_GT(listener, 0) << "the listener did not start";
    const bool reached = control_client::connect(dir.path()).has_value();
    ::kill(listener, SIGKILL);
    ::waitpid(listener, nullptr, 0);
    EXPECT_EQ(reached, c.reached);
    // With nobody listening there is no player at all.
    EXPECT_FALSE(control_client::connect(dir.path()).has_value());
}

INSTANTIATE_TEST_SUITE_P(cases, abstract_socket, ::testing::ValuesIn(kAbstractCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

} // namespace qorlum::test
