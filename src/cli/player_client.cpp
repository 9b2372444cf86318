#include "player_client.h"

#include "tool_errors.h"

#include "control/control_client.h"
#include "control/writing_commands.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace qorlum::tool {

namespace {

// The samples file: made by mkstemp (mode 0600, a name nobody else holds) and deleted when the
// object goes, whatever the answer was.
class samples_file {
public:
    explicit samples_file(const std::filesystem::path& dir)
        : path_((dir / (std::string(message_samples_prefix) + "XXXXXX")).string()) {
        fd_ = ::mkstemp(path_.data());
    }
    ~samples_file() {
        if (fd_ >= 0) {
            ::close(fd_);
            ::unlink(path_.c_str());
        }
    }
    samples_file(const samples_file&) = delete;
    samples_file& operator=(const samples_file&) = delete;

    // Writes the samples as raw little-endian 16-bit (this machine's order).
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
    const std::string& path() const { return path_; }
    std::string name() const { return std::filesystem::path(path_).filename().string(); }

private:
    std::string path_;
    int fd_ = -1;
};

command_answer gone(const std::filesystem::path& dir, const std::string& what) {
    return advised_failure(error_code::locked, "the player in " + dir.string() + " " + what);
}

command_answer not_answering(const std::filesystem::path& dir) {
    return gone(dir, "does not answer (stopped or hung?); see its log, or restart it");
}

// The answer line the player sent, or what its absence means. A player that turned the client
// away wrote why before it closed, so the line is read even when the request could not be sent.
command_answer read_answer(const std::filesystem::path& dir, control_client& client, bool sent,
                           int timeout_ms) {
    const auto line = client.receive(timeout_ms);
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
    command_args sent = a;
    std::optional<samples_file> samples;
    if (a.samples) {
        // Nothing is written into the directory unless a player is there to take it.
        samples.emplace(dir);
        if (!samples->write(*a.samples)) {
            return failure(error_code::unwritable_file,
                           quoted_input(samples->path()) + " (the samples for the running player)");
        }
        sent.words.at(1) = samples->name();
    }
    std::error_code ec;
    const auto cwd = std::filesystem::current_path(ec);
    const nlohmann::json request = {
        {"command", std::string(a.row->name)}, {"args", sent.line()}, {"cwd", cwd.string()}};
    const bool delivered = client->send(request.dump());
    return read_answer(dir, *client, delivered, -1);
}

} // namespace qorlum::tool
