#include "player_client.h"

#include "tool_errors.h"

#include "control/control_client.h"
#include "control/writing_commands.h"

#include <sys/mman.h>
#include <sys/random.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>

namespace qorlum::cli {

namespace {

// The samples in a memory file of this process: no name anywhere, gone with its last
// descriptor (the client's, then the player's once it has read them).
class samples_memory {
public:
    samples_memory() : fd_(::memfd_create("qorlum-message-samples", MFD_CLOEXEC)) {}
    ~samples_memory() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    samples_memory(const samples_memory&) = delete;
    samples_memory& operator=(const samples_memory&) = delete;

    // Writes the samples as raw little-endian 16-bit (this machine's order); errno says why not.
    bool write(const std::vector<std::int16_t>& samples) {
        if (fd_ < 0) {
            return false;
        }
        const auto* at = reinterpret_cast<const char*>(samples.data());
        std::size_t left = samples.size() * sizeof(std::int16_t);
        while (left > 0) {
            const ssize_t n = ::write(fd_, at, left);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                return false;
            }
            at += n;
            left -= static_cast<std::size_t>(n);
        }
        return true;
    }
    int fd() const { return fd_; }

private:
    int fd_;
};

// 128 random bits in hex: a name for the request that no other client gives.
std::string request_id() {
    std::array<unsigned char, 16> bits{};
    std::size_t got = 0;
    while (got < bits.size()) {
        const ssize_t n = ::getrandom(bits.data() + got, bits.size() - got, 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    if (got < bits.size()) {
        // No random source: the time and pid still tell this request from the others.
        const auto t = std::chrono::steady_clock::now().time_since_epoch().count();
        const auto pid = ::getpid();
        std::memcpy(bits.data(), &t, sizeof t);
        std::memcpy(bits.data() + sizeof t, &pid, sizeof pid);
    }
    std::string hex;
    for (const unsigned char b : bits) {
        hex += "0123456789abcdef"[b >> 4];
        hex += "0123456789abcdef"[b & 15];
    }
    return hex;
}

command_answer gone(const std::filesystem::path& dir, const std::string& what) {
    return advised_failure(error_code::locked, "the player in " + dir.string() + " " + what);
}

command_answer not_answering(const std::filesystem::path& dir) {
    return gone(dir, "does not answer (stopped or hung?); see its log, or restart it");
}

// The answer line the player sent, or what its absence means. A player that turned the client
// away wrote why before it closed, so the line is read even when the request could not be sent.
command_answer answer_of(const std::filesystem::path& dir, const control_client& client,
                         const std::optional<std::string>& line, bool sent) {
    if (!line) {
        if (client.timed_out()) {
            return not_answering(dir);
        }
        return sent ? gone(dir, "gave no answer; see its log, then run the command again")
                    : gone(dir, "closed its socket; run the command again");
    }
    const auto answer = nlohmann::json::parse(*line, nullptr, false);
    if (!answer.is_object()) {
        return gone(dir, "answered something unreadable");
    }
    return answer_from_json(answer);
}

command_answer read_answer(const std::filesystem::path& dir, control_client& client, bool sent,
                           int timeout_ms) {
    return answer_of(dir, client, client.receive(timeout_ms), sent);
}

} // namespace

std::optional<command_answer> ask_player(const std::filesystem::path& dir, const command_args& a) {
    auto client = control_client::connect(dir);
    if (!client) {
        return std::nullopt;
    }
    // A status first, answered at once by a player that runs: one that is stopped or hung is
    // said to be so instead of being waited for. The command itself may then take its time
    // (an import answers when it has finished).
    {
        const bool sent = client->send(nlohmann::json{{"command", "status"}}.dump());
        const command_answer alive = read_answer(dir, *client, sent, player_answer_ms);
        if (!alive.ok()) {
            return alive;
        }
    }
    std::optional<samples_memory> samples;
    if (a.samples) {
        samples.emplace();
        if (!samples->write(*a.samples)) {
            return failure(error_code::unwritable_file, "a memory file for the samples (" +
                                                            std::string(std::strerror(errno)) +
                                                            ")");
        }
    }
    std::error_code ec;
    const auto cwd = std::filesystem::current_path(ec);
    const std::string request = nlohmann::json{
        {"command", std::string(a.row->name)},
        {"args", a.line()},
        {"cwd", cwd.string()},
        {"id", request_id()}}.dump();
    const int pass_fd = samples ? samples->fd() : -1;
    const bool delivered = client->send(request, pass_fd);
    auto line = client->receive(-1);
    if (!line && delivered) {
        // The connection ended before the answer: the same request again, under the same id,
        // is answered as the first one was, done or not, and never done twice.
        if (auto again = control_client::connect(dir); again && again->send(request, pass_fd)) {
            client = std::move(again);
            line = client->receive(-1);
        }
    }
    return answer_of(dir, *client, line, delivered);
}

} // namespace qorlum::cli
