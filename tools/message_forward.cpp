/*
 * Hands samples to a running player through a temporary file in its directory. forward_message
 * checks that a player listens, writes the file, sends an add command with the file's name and the
 * options, and prints the answer. The samples_file object must outlive the call to
 * forward_to_player, because its destructor deletes the file.
 */
#include "message_forward.h"

#include "json_records.h"
#include "player_forward.h"
#include "tool_args.h"
#include "tool_errors.h"
#include "tool_registry.h"

#include "control/control_client.h"
#include "control/control_commands.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>

namespace qorlum::tool {

namespace {

// The samples file: made by mkstemp (mode 0600, a name nobody else holds) and deleted when the
// object goes, whatever the answer was.
class samples_file {
public:
    explicit samples_file(const std::filesystem::path& dir)
        : path_((dir / (std::string(message_samples_prefix) + "XXXXXX")).string()) {
        // mkstemp replaces the six X in place, so path_ holds the real name from here on. A
        // failure leaves fd_ at -1, which write then reports as false.
        fd_ = ::mkstemp(path_.data());
    }
    ~samples_file() {
        // A negative fd_ means no file was made here, so there is nothing to close or delete.
        if (fd_ >= 0) {
            ::close(fd_);
            ::unlink(path_.c_str());
        }
    }
    // A copy would close the same descriptor and delete the same file a second time.
    samples_file(const samples_file&) = delete;
    samples_file& operator=(const samples_file&) = delete;

    // Writes the samples as raw little-endian 16-bit (this machine's order) and flushes them.
    bool write(const std::vector<std::int16_t>& samples) {
        if (fd_ < 0) {
            return false;
        }
        const auto* at = reinterpret_cast<const char*>(samples.data());
        std::size_t left = samples.size() * sizeof(std::int16_t);
        // One call may take fewer bytes than asked. For 1000 samples left starts at 2000; if the
        // first call takes 1500, the next starts there with 500 left. With no samples the loop is
        // skipped and the empty file counts as written.
        while (left > 0) {
            const ssize_t n = ::write(fd_, at, left);
            // A signal came before any byte was written, so the same bytes are tried again.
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
    // The bare file name, because the command sends the directory as a word of its own.
    std::string name() const { return std::filesystem::path(path_).filename().string(); }

private:
    std::string path_;
    int fd_ = -1;
};

// Prints the record only when the answer carries one; the exit status comes from the answer in
// both cases.
int print_answer(const nlohmann::json& answer) {
    if (auto record = answered_record(answer)) {
        nlohmann::json j = to_json(*record);
        // An answer without an index shows -1, and missing speech values show as null.
        j["index"] = answer.value("index", -1);
        j["speech_level"] = answer.value("speech_level", nlohmann::json());
        j["speech_gain"] = answer.value("speech_gain", nlohmann::json());
        std::cout << j.dump(2) << '\n';
    }
    return answer_status(answer);
}

} // namespace

std::optional<int> forward_message(const std::filesystem::path& dir,
                                   const std::vector<std::int16_t>& samples,
                                   const std::vector<std::string>& options) {
    // Nothing is written into the directory unless a player is there to take it.
    if (!control_client::connect(dir)) {
        return std::nullopt;
    }
    samples_file file(dir);
    if (!file.write(samples)) {
        return fail(tool_error::unwritable_file,
                    quoted_input(file.path()) + " (the samples for the running player)");
    }
    std::vector<std::string> words = {"add", dir.string(), file.name()};
    words.insert(words.end(), options.begin(), options.end());
    auto answer = forward_to_player(dir, "message", words);
    // The player was there for the check above but gave no answer now. This returns an error
    // status, since nothing would tell the caller that no player listens.
    if (!answer) {
        return fail_advised(tool_error::locked, "the player in " + dir.string() +
                                                    " stopped listening; run the command again");
    }
    return print_answer(*answer);
}

} // namespace qorlum::tool
