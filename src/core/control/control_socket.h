// `control_socket`: the Unix socket on which a running player answers requests, "qorlum.sock"
// in its installation directory. It owns the listening socket, the connections and a worker
// thread that waits on them; the player's own thread sees only whole request lines, one task
// on the host per line, and hands its answers back through `reply`.
//
// Only the holder of the installation's lock listens, so a socket file already there is left
// by a player that has gone and is replaced. The socket is made with mode 0600 and a peer of
// another user is turned away, so only the player's own user (and root) reaches it; in a
// directory shared with its group (the group may read, write and search it, as a programme of
// the system service is) the socket is the group's too, mode 0660, and the group's members
// are admitted as well. At the end the file is removed, unless it is no longer the one this
// socket made.
//
// A line longer than `max_request_bytes` (its newline not yet seen within that many bytes)
// gets an error answer and the connection is closed; so does a client whose answers pile up
// unread past `max_pending_answer_bytes`. Nothing a client sends stops the listener.
//
// At most `max_requests_waiting` requests of one connection wait for their answers at a time;
// the rest stay unread in the socket (and the client waits) until those are answered. So the
// host's loop is never behind more than a bounded batch of requests, however fast a client
// sends them, and its timers and idle pass (the sound's refill) keep their turn.
//
// A connection can not hold the socket shut: one with nothing asked and nothing to be written
// back is closed after `request_idle_ms`, except a stream (a client watching the player's
// events), which is counted apart and kept. At the limit of requesting connections the one
// idle longest is closed to make room, so connections that only hold a place cannot turn a
// command away; a client past the limit of either kind with none idle is told in one answer
// line why it is turned away before it is closed, and reaching the limit is logged.
//
// Where the directory cannot be written (a read-only filesystem), no socket file can be made
// there: the socket is then made in the abstract namespace under a name taken from the
// directory's device and inode (`control_socket_abstract_name`), which clients try when the
// file is not there to connect to. Such a socket has no file permissions, so the peer checks
// stand in for them on both sides: the player takes only its own user and root, and a client
// talks only to a player of its own user, of the directory's owner, or root.
//
// A client may pass one open file with a request (SCM_RIGHTS, sent with the request's bytes):
// it goes to the handler with the line it came with. A second file before that line is done,
// or one that comes with an oversized line, is closed unread; so are the files of a
// connection that ends.
#pragma once

#include "control/passed_fd.h"
#include "platform/host.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <variant>

namespace qorlum {

inline constexpr const char* control_socket_name = "qorlum.sock";
inline constexpr std::size_t max_request_bytes = 8192;
inline constexpr std::size_t max_pending_answer_bytes = 1 << 20;
inline constexpr std::size_t max_requests_waiting = 4; // per connection, posted and unanswered
inline constexpr std::size_t max_control_clients = 32; // connections that ask and are answered
inline constexpr std::size_t max_control_streams = 32; // connections that watch the events
inline constexpr int request_idle_ms = 5000; // a connection that asks nothing is let go then

// A connection, by a number never used again in the life of the socket.
using control_client_id = std::uint64_t;

// The path a socket in `dir` is reached by, short whatever the length of `dir`: a Unix socket's
// address holds at most 107 bytes, so it goes through the descriptor `dir_fd` of the directory.
std::string control_socket_address(int dir_fd);
// The abstract socket's name (without its leading NUL) for the directory `dir_fd` is open on;
// empty when the directory cannot be examined.
std::string control_socket_abstract_name(int dir_fd);

class control_socket {
public:
    // Runs on the host's thread, once per request line (without its newline). `oversized`: the
    // client sent more than max_request_bytes without a newline; `line` is then empty, the
    // client's further input is ignored, and the answer should close the connection. `file`:
    // what the client passed with the line.
    using request_handler =
        std::function<void(control_client_id, std::string line, bool oversized, passed_file file)>;

    // Listens in `dir`, or says in one line why it cannot.
    static std::variant<std::unique_ptr<control_socket>, std::string>
    listen(const std::filesystem::path& dir, host& h, request_handler on_request);
    ~control_socket();
    control_socket(const control_socket&) = delete;
    control_socket& operator=(const control_socket&) = delete;

    // Queues one answer line for `client` (a newline is added); with `then_close` the
    // connection ends once it is written. An answer to a client that has gone is dropped.
    void reply(control_client_id client, std::string line, bool then_close = false);
    // A line the client did not ask for (an event for a watching client); false when the
    // client has gone.
    bool push(control_client_id client, std::string line);
    // Makes `client` a stream: never let go for being idle, counted apart from the requests.
    // False when `max_control_streams` streams are open already; the client is then left as
    // it was, to be answered with the refusal.
    bool stream(control_client_id client);
    // Where the socket says that it turns clients away (called on the host's thread).
    void set_log(std::function<void(const std::string&)> log);
    // The abstract name it listens on, when the directory could hold no socket file; empty
    // otherwise.
    const std::string& abstract_name() const;

    struct shared; // between the owner and the worker

private:
    explicit control_socket(std::shared_ptr<shared> s);
    bool queue(control_client_id client, std::string line, bool then_close, bool answer);
    std::shared_ptr<shared> shared_;
};

} // namespace qorlum
