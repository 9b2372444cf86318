// `control_client`: one connection to the socket of the player running in an installation
// directory, for the tools: a request line out, answer lines back.

// How long a client waits for a player that should answer at once (status, the first answer
// of a watch, a writing command being taken up) before it says the player does not answer.
inline constexpr int player_answer_ms = 10000;
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace qorlum {

class control_client {
public:
    // The connection, or nothing when no player listens in `dir` (no socket, or one left by a
    // player that has gone) or none may be made; `why`, when given, gets the errno then (EACCES:
    // the socket or the directory is another user's).
    static std::optional<control_client> connect(const std::filesystem::path& dir,
                                                 int* why = nullptr);
    ~control_client();
    control_client(control_client&& other) noexcept;
    control_client& operator=(control_client&& other) noexcept;
    control_client(const control_client&) = delete;
    control_client& operator=(const control_client&) = delete;

    // Sends `line` and its newline; false when the player has closed the connection. With
    // `pass_fd` not negative, that open file goes with the line's first bytes (SCM_RIGHTS).
    bool send(const std::string& line, int pass_fd = -1);
    // The next line the player sends, without its newline; nothing once the player has closed
    // the connection or, with `timeout_ms` not negative, when no line came within that time
    // (`timed_out()` then says so). Without a timeout it waits for as long as it takes.
    std::optional<std::string> receive(int timeout_ms = -1);
    bool timed_out() const { return timed_out_; }

private:
    explicit control_client(int fd) : fd_(fd) {}
    int fd_ = -1;
    std::string pending_;
    bool timed_out_ = false;
};

} // namespace qorlum
