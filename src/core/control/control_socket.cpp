#include "control/control_socket.h"

#include "control/command_answer.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <optional>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace qorlum {

namespace {

struct connection {
    int fd = -1;
    std::string in;
    std::string out;
    int in_flight = 0;        // lines handed to the owner and not yet answered
    bool ignoring = false;    // after an oversized line: nothing more is read
    bool read_closed = false; // the client has sent all it will
    bool close_after = false; // close once `out` is written
    bool stream = false;      // watches the events: not let go for being idle
    // The descriptor passed with the line being read, and where in `in` its bytes began: the
    // line that holds that byte takes it.
    int passed = -1;
    std::size_t passed_at = 0;
    std::chrono::steady_clock::time_point heard = std::chrono::steady_clock::now();

    // Nothing asked, nothing to write back: the connection only holds a place.
    bool idle() const { return !stream && in_flight == 0 && out.empty() && !close_after; }
};

using idle_clock = std::chrono::steady_clock;

void close_fd(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

void close_connection(connection& c) {
    close_fd(c.fd);
    close_fd(c.passed);
}

// Takes the descriptors a message carried: the first, when `c` holds none and still reads, is
// kept for the line these bytes belong to; every other one is closed.
void take_passed(connection& c, msghdr& msg) {
    for (cmsghdr* cm = CMSG_FIRSTHDR(&msg); cm != nullptr; cm = CMSG_NXTHDR(&msg, cm)) {
        if (cm->cmsg_level != SOL_SOCKET || cm->cmsg_type != SCM_RIGHTS) {
            continue;
        }
        const std::size_t n = (cm->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (std::size_t i = 0; i < n; ++i) {
            int fd = -1;
            std::memcpy(&fd, CMSG_DATA(cm) + i * sizeof(int), sizeof fd);
            if (c.passed < 0 && !c.ignoring) {
                c.passed = fd;
                c.passed_at = c.in.size();
            } else {
                ::close(fd);
            }
        }
    }
}

std::string errno_text(int e) {
    return std::strerror(e);
}

} // namespace

std::string control_socket_address(int dir_fd) {
    return "/proc/self/fd/" + std::to_string(dir_fd) + "/" + control_socket_name;
}

std::string control_socket_abstract_name(int dir_fd) {
    struct stat st {};
    if (::fstat(dir_fd, &st) != 0) {
        return {};
    }
    char name[64];
    std::snprintf(name, sizeof name, "qorlum-%llx-%llx", static_cast<unsigned long long>(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino));
    return name;
}

namespace {

// Whether the peer on `fd` has `group` among its groups, its primary one or any other.
bool peer_in_group(int fd, const ucred& cred, gid_t group) {
    if (cred.gid == group) {
        return true;
    }
    std::vector<gid_t> groups(64);
    socklen_t len = static_cast<socklen_t>(groups.size() * sizeof(gid_t));
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERGROUPS, groups.data(), &len) != 0) {
        if (errno != ERANGE) {
            return false;
        }
        groups.resize(len / sizeof(gid_t));
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERGROUPS, groups.data(), &len) != 0) {
            return false;
        }
    }
    groups.resize(len / sizeof(gid_t));
    return std::find(groups.begin(), groups.end(), group) != groups.end();
}

// The socket file's mode: for the group too when the directory is shared and the file is (or
// can be made) of the directory's group, else for its own user only.
mode_t socket_mode(int dir_fd, std::optional<gid_t> group) {
    struct stat st {};
    if (!group || ::fstatat(dir_fd, control_socket_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return 0600;
    }
    if (st.st_gid == *group || ::fchownat(dir_fd, control_socket_name, static_cast<uid_t>(-1),
                                          *group, AT_SYMLINK_NOFOLLOW) == 0) {
        return 0660;
    }
    return 0600;
}

} // namespace

struct control_socket::shared {
    host* h = nullptr;
    request_handler on_request;
    std::filesystem::path path;
    int dir_fd = -1;
    int listen_fd = -1;
    int wake_fd = -1;
    dev_t dev = 0;
    ino_t ino = 0;
    // The group the directory shares itself with (read, write and search), whose members the
    // socket admits as well; none when the directory is its owner's alone.
    std::optional<gid_t> shared_group;
    std::string abstract; // the abstract name listened on, when no file could be made

    std::mutex mutex; // guards what follows: the owner queues answers, the worker writes them
    std::map<control_client_id, connection> clients;
    control_client_id next_id = 1;
    bool quit = false;
    bool full_logged = false; // the limit was reached and said so; cleared once there is room
    std::function<void(const std::string&)> log;

    std::thread worker;
    std::weak_ptr<shared> weak_self;

    void wake() {
        const std::uint64_t one = 1;
        (void)!::write(wake_fd, &one, sizeof one);
    }

    void run();
    void accept_clients();
    // Reads what `c` has sent; returns false when the connection is to be closed.
    bool read_from(control_client_id id, connection& c);
    // Hands the whole lines `c` holds to the owner, while fewer than `max_requests_waiting` of
    // its requests wait for their answers.
    void take_lines(control_client_id id, connection& c);
    bool write_to(connection& c);
    void post_line(control_client_id id, std::string line, bool oversized, int passed = -1);
    // Called with `mutex` held.
    std::size_t count(bool streams) const;
    void refuse(int fd);
    // Makes room for a new connection by closing the one that has been idle longest; false
    // when every connection waits for an answer or has one to be written.
    bool close_longest_idle();
    void say(std::string line);
    // Closes the connections idle past `request_idle_ms`; the milliseconds until the next one
    // is due (-1: none).
    int close_idle();
};

std::size_t control_socket::shared::count(bool streams) const {
    return static_cast<std::size_t>(std::count_if(
        clients.begin(), clients.end(), [&](auto& c) { return c.second.stream == streams; }));
}

void control_socket::shared::say(std::string line) {
    std::weak_ptr<shared> self = weak_self;
    h->post([self, line = std::move(line)] {
        auto s = self.lock();
        if (s && s->log) {
            s->log(line);
        }
    });
}

void control_socket::shared::refuse(int fd) {
    // Written without waiting: a new connection's buffer takes the line whole.
    const std::string line =
        to_json(advised_failure(error_code::locked,
                                "the player has " + std::to_string(max_control_clients) +
                                    " connections open and takes no more; try again shortly, "
                                    "and look for a program that holds connections to it"))
            .dump() +
        '\n';
    (void)!::send(fd, line.data(), line.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    ::close(fd);
    if (!full_logged) {
        full_logged = true;
        say("control socket: " + std::to_string(max_control_clients) +
            " connections are open; further clients are turned away until one ends");
    }
}

bool control_socket::shared::close_longest_idle() {
    auto oldest = clients.end();
    for (auto it = clients.begin(); it != clients.end(); ++it) {
        if (it->second.idle() &&
            (oldest == clients.end() || it->second.heard < oldest->second.heard)) {
            oldest = it;
        }
    }
    if (oldest == clients.end()) {
        return false;
    }
    close_connection(oldest->second);
    clients.erase(oldest);
    return true;
}

int control_socket::shared::close_idle() {
    const auto now = idle_clock::now();
    const auto limit = std::chrono::milliseconds(request_idle_ms);
    int next = -1;
    for (auto it = clients.begin(); it != clients.end();) {
        connection& c = it->second;
        if (!c.idle()) {
            ++it;
            continue;
        }
        const auto due = c.heard + limit;
        if (due <= now) {
            close_connection(c);
            it = clients.erase(it);
            continue;
        }
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(due - now).count();
        next = next < 0 ? static_cast<int>(ms) : std::min(next, static_cast<int>(ms));
        ++it;
    }
    if (full_logged && count(false) < max_control_clients) {
        full_logged = false;
    }
    return next;
}

void control_socket::shared::post_line(control_client_id id, std::string line, bool oversized,
                                       int passed) {
    // The task may run after the socket has gone: it then finds nothing to call (and the
    // passed file closes with it).
    std::weak_ptr<shared> self = weak_self;
    passed_file file = passed >= 0 ? std::make_shared<passed_fd>(passed) : nullptr;
    h->post([self, id, line = std::move(line), oversized, file = std::move(file)]() mutable {
        if (auto s = self.lock()) {
            s->on_request(id, std::move(line), oversized, std::move(file));
        }
    });
}

void control_socket::shared::accept_clients() {
    while (true) {
        const int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            return; // EAGAIN, or a client that gave up before it was taken
        }
        ucred cred{};
        socklen_t len = sizeof cred;
        const bool same_user = ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 &&
                               (cred.uid == ::geteuid() || cred.uid == 0);
        if (!same_user && !(shared_group && peer_in_group(fd, cred, *shared_group))) {
            ::close(fd);
            continue;
        }
        std::lock_guard lock(mutex);
        if (count(false) >= max_control_clients && !close_longest_idle()) {
            refuse(fd);
            continue;
        }
        clients[next_id++].fd = fd;
    }
}

bool control_socket::shared::read_from(control_client_id id, connection& c) {
    char buf[4096];
    while (true) {
        iovec iov{buf, sizeof buf};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
        msghdr msg{};
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
        // Descriptors past the one the buffer holds are closed by the kernel (MSG_CTRUNC).
        const ssize_t got = ::recvmsg(c.fd, &msg, MSG_CMSG_CLOEXEC);
        if (got > 0) {
            take_passed(c, msg);
        }
        if (got == 0) {
            c.read_closed = true;
            return c.in_flight > 0 || !c.out.empty() || c.in.find('\n') != std::string::npos;
        }
        if (got < 0) {
            return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
        }
        if (c.ignoring) {
            continue;
        }
        c.in.append(buf, static_cast<std::size_t>(got));
        take_lines(id, c);
        if (c.in_flight >= static_cast<int>(max_requests_waiting)) {
            // The rest waits in the kernel's buffer, and the client with it, until these are
            // answered.
            return true;
        }
    }
}

void control_socket::shared::take_lines(control_client_id id, connection& c) {
    std::size_t start = 0;
    while (!c.ignoring && c.in_flight < static_cast<int>(max_requests_waiting)) {
        const std::size_t nl = c.in.find('\n', start);
        if (nl == std::string::npos || nl - start > max_request_bytes) {
            break; // an oversized line is answered below
        }
        // Only a whole request counts as activity: a byte now and then holds no place.
        c.heard = idle_clock::now();
        ++c.in_flight;
        int passed = -1;
        if (c.passed >= 0 && c.passed_at <= nl) {
            passed = std::exchange(c.passed, -1);
        }
        post_line(id, c.in.substr(start, nl - start), false, passed);
        start = nl + 1;
    }
    c.in.erase(0, start);
    c.passed_at -= std::min(c.passed_at, start);
    const std::size_t first = std::min(c.in.find('\n'), c.in.size());
    if (!c.ignoring && first > max_request_bytes) {
        c.in.clear();
        close_fd(c.passed);
        c.ignoring = true;
        ++c.in_flight;
        post_line(id, {}, true);
    }
}

bool control_socket::shared::write_to(connection& c) {
    while (!c.out.empty()) {
        const ssize_t put = ::send(c.fd, c.out.data(), c.out.size(), MSG_NOSIGNAL);
        if (put < 0) {
            return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
        }
        c.out.erase(0, static_cast<std::size_t>(put));
    }
    return !c.close_after && !(c.read_closed && c.in_flight == 0);
}

void control_socket::shared::run() {
    std::vector<pollfd> fds;
    std::vector<control_client_id> ids;
    while (true) {
        fds.clear();
        ids.clear();
        fds.push_back({wake_fd, POLLIN, 0});
        fds.push_back({listen_fd, POLLIN, 0});
        int timeout = -1;
        {
            std::lock_guard lock(mutex);
            if (quit) {
                return;
            }
            timeout = close_idle();
            for (auto& [id, c] : clients) {
                take_lines(id, c); // those held back while earlier ones were answered
                const bool room = c.in_flight < static_cast<int>(max_requests_waiting);
                short events = c.read_closed || !room ? 0 : POLLIN;
                if (!c.out.empty()) {
                    events |= POLLOUT;
                }
                if (events == 0) {
                    continue; // waits for its answer; a reply wakes the worker
                }
                fds.push_back({c.fd, events, 0});
                ids.push_back(id);
            }
        }
        if (::poll(fds.data(), fds.size(), timeout) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        if (fds[0].revents & POLLIN) {
            std::uint64_t n = 0;
            (void)!::read(wake_fd, &n, sizeof n);
        }
        if (fds[1].revents & POLLIN) {
            accept_clients();
        }
        std::lock_guard lock(mutex);
        for (std::size_t i = 0; i < ids.size(); ++i) {
            auto it = clients.find(ids[i]);
            if (it == clients.end()) {
                continue;
            }
            connection& c = it->second;
            const short rev = fds[i + 2].revents;
            bool keep = true;
            if (rev & (POLLIN | POLLHUP)) {
                keep = read_from(it->first, c);
            }
            if (rev & (POLLERR | POLLNVAL)) {
                keep = false;
            }
            if (keep && (!c.out.empty() || c.close_after || c.read_closed)) {
                keep = write_to(c);
            }
            if (!keep) {
                close_connection(c);
                clients.erase(it);
            }
        }
    }
}

std::variant<std::unique_ptr<control_socket>, std::string>
control_socket::listen(const std::filesystem::path& dir, host& h, request_handler on_request) {
    auto s = std::make_shared<shared>();
    s->h = &h;
    s->on_request = std::move(on_request);
    s->path = dir / control_socket_name;
    const std::string where = s->path.string();
    auto fail = [&](const std::string& what) -> std::string {
        close_fd(s->listen_fd);
        close_fd(s->wake_fd);
        close_fd(s->dir_fd);
        return what;
    };
    s->dir_fd = ::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (s->dir_fd < 0) {
        return fail("cannot open " + dir.string() + ": " + errno_text(errno));
    }
    // A directory its group may read, write and search is shared with that group (the phone
    // system's user, the administrators): the socket admits its members too. The socket file
    // takes the directory's group where the directory is set-group-ID, as such a one is.
    struct stat dir_st {};
    if (::fstat(s->dir_fd, &dir_st) == 0 && (dir_st.st_mode & S_IRWXG) == S_IRWXG) {
        s->shared_group = dir_st.st_gid;
    }
    // A directory that cannot be written holds no socket file: the abstract namespace does.
    auto read_only = [](int e) { return e == EROFS || e == EACCES || e == EPERM; };
    bool abstract = false;
    struct stat st {};
    if (::fstatat(s->dir_fd, control_socket_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (!S_ISSOCK(st.st_mode)) {
            return fail(where + " is there and is not a socket; remove it and start again");
        }
        // Left by a player that has gone: we hold the lock, so no player listens on it.
        if (::unlinkat(s->dir_fd, control_socket_name, 0) != 0) {
            if (!read_only(errno)) {
                return fail("cannot replace " + where + ": " + errno_text(errno));
            }
            abstract = true;
        }
    }
    s->listen_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    s->wake_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (s->listen_fd < 0 || s->wake_fd < 0) {
        return fail("cannot make a socket: " + errno_text(errno));
    }
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (!abstract) {
        const std::string address = control_socket_address(s->dir_fd);
        std::memcpy(addr.sun_path, address.c_str(), address.size() + 1);
        // The file is made without permissions for others from the start, not narrowed after.
        const mode_t old_mask = ::umask(s->shared_group ? 0117 : 0177);
        const int bound =
            ::bind(s->listen_fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
        const int bind_error = errno;
        ::umask(old_mask);
        if (bound != 0 && !read_only(bind_error)) {
            return fail("cannot listen on " + where + ": " + errno_text(bind_error));
        }
        abstract = bound != 0;
    }
    if (abstract) {
        s->abstract = control_socket_abstract_name(s->dir_fd);
        addr = sockaddr_un{};
        addr.sun_family = AF_UNIX;
        std::memcpy(addr.sun_path + 1, s->abstract.data(), s->abstract.size());
        const auto length =
            static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + s->abstract.size());
        if (s->abstract.empty() ||
            ::bind(s->listen_fd, reinterpret_cast<const sockaddr*>(&addr), length) != 0 ||
            ::listen(s->listen_fd, 16) != 0) {
            // Taken already: another program holds the name (the player's clients would not
            // talk to it, since it is not this user's).
            return fail("cannot listen on " + where + " (read-only) nor on the abstract socket @" +
                        s->abstract + ": " + errno_text(errno));
        }
    } else if (::fchmodat(s->dir_fd, control_socket_name, socket_mode(s->dir_fd, s->shared_group),
                          0) != 0 ||
               ::fstatat(s->dir_fd, control_socket_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
               ::listen(s->listen_fd, 16) != 0) {
        const int e = errno;
        ::unlinkat(s->dir_fd, control_socket_name, 0);
        return fail("cannot listen on " + where + ": " + errno_text(e));
    }
    s->dev = st.st_dev;
    s->ino = st.st_ino;
    s->weak_self = s;
    s->worker = std::thread([raw = s.get()] { raw->run(); });
    return std::unique_ptr<control_socket>(new control_socket(std::move(s)));
}

control_socket::control_socket(std::shared_ptr<shared> s) : shared_(std::move(s)) {}

control_socket::~control_socket() {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->quit = true;
    }
    shared_->wake();
    shared_->worker.join();
    for (auto& [id, c] : shared_->clients) {
        close_connection(c);
    }
    shared_->clients.clear();
    // Removed only while it is still the file this socket made.
    struct stat st {};
    if (shared_->abstract.empty() &&
        ::fstatat(shared_->dir_fd, control_socket_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        st.st_dev == shared_->dev && st.st_ino == shared_->ino) {
        ::unlinkat(shared_->dir_fd, control_socket_name, 0);
    }
    close_fd(shared_->listen_fd);
    close_fd(shared_->wake_fd);
    close_fd(shared_->dir_fd);
}

void control_socket::reply(control_client_id client, std::string line, bool then_close) {
    queue(client, std::move(line), then_close, true);
}

bool control_socket::push(control_client_id client, std::string line) {
    return queue(client, std::move(line), false, false);
}

bool control_socket::queue(control_client_id client, std::string line, bool then_close,
                           bool answer) {
    {
        std::lock_guard lock(shared_->mutex);
        auto it = shared_->clients.find(client);
        if (it == shared_->clients.end()) {
            return false;
        }
        connection& c = it->second;
        if (answer) {
            c.in_flight = std::max(c.in_flight - 1, 0);
        }
        if (c.out.size() + line.size() > max_pending_answer_bytes) {
            // A client that does not read its answers is let go, not waited for.
            close_connection(c);
            shared_->clients.erase(it);
            return false;
        }
        c.out += line;
        c.out += '\n';
        c.close_after = c.close_after || then_close;
        c.heard = idle_clock::now(); // its idle time counts from the answer
    }
    shared_->wake();
    return true;
}

bool control_socket::stream(control_client_id client) {
    std::lock_guard lock(shared_->mutex);
    auto it = shared_->clients.find(client);
    if (it == shared_->clients.end() || it->second.stream) {
        return it != shared_->clients.end();
    }
    if (shared_->count(true) >= max_control_streams) {
        return false;
    }
    it->second.stream = true;
    return true;
}

const std::string& control_socket::abstract_name() const {
    return shared_->abstract;
}

void control_socket::set_log(std::function<void(const std::string&)> log) {
    std::lock_guard lock(shared_->mutex);
    shared_->log = std::move(log);
}

} // namespace qorlum
