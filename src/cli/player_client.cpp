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

} // namespace

std::optional<command_answer> ask_player(const std::filesystem::path& dir, const command_args& a) {
    auto client = control_client::connect(dir);
    if (!client) {
        return std::nullopt;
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
    if (!client->send(request.dump())) {
        return gone(dir, "closed its socket; run the command again");
    }
    const auto line = client->receive();
    if (!line) {
        return gone(dir, "gave no answer; see its log, then run the command again");
    }
    const auto answer = nlohmann::json::parse(*line, nullptr, false);
    if (!answer.is_object()) {
        return gone(dir, "answered something unreadable");
    }
    return answer_from_json(answer);
}

} // namespace qorlum::tool
