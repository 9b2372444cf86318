// message add DIR SAMPLES [--name TEXT] taken by a running player. The tool has read and
// converted the audio file and left its samples (raw signed 16-bit little-endian mono at 11025
// per second) in a file of its own in the installation directory; the player takes them
// through the capture path into a temporary recording of its own, "ctlrec.tmp" (so the record
// dialog's "rec.tmp" is never touched), a few buffers per idle pass, then runs the telephone
// processing one block per idle pass, so the programme goes on. The new message is made and
// bound only once the processing has committed: an abandoned recording leaves the table as it
// was, and nothing is saved.
#include "control/control_commands.h"

#include "library/latin1_text.h"
#include "library/raw_file.h"
#include "library/records.h"
#include "program.h"
#include "recording/telephone_processing.h"
#include "recording/temp_recording.h"
#include "text/command_words.h"
#include "text/input_quote.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <memory>
#include <system_error>

namespace qorlum {

namespace {

const char* const message_usage = "message add DIR AUDIOFILE [--name TEXT]";
constexpr const char* control_recording_name = "ctlrec.tmp";
// Capture buffers taken from the samples file per idle pass: a few milliseconds of work.
constexpr int buffers_per_pass = 16;

// The samples files the tool makes with mkstemp: "msgadd." and six characters of its choice.
bool samples_name(const std::string& name) {
    const std::string prefix = message_samples_prefix;
    if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) {
        return false;
    }
    for (std::size_t i = prefix.size(); i < name.size(); ++i) {
        if (std::isalnum(static_cast<unsigned char>(name[i])) == 0) {
            return false;
        }
    }
    return true;
}

class message_work final : public control_work {
public:
    message_work(control_service& s, control_client_id client, raw_file samples, std::string name)
        : s_(s), p_(s.session().state()), client_(client), samples_(std::move(samples)),
          name_(std::move(name)), rec_(p_.file(control_recording_name)) {}

    ~message_work() override {
        proc_.reset(); // cancels a processing the player's end interrupts
        remove_file(p_.file(control_recording_name));
    }

    bool step() override {
        if (proc_) {
            if (proc_->step() == processing_state::running) {
                return true;
            }
            finish();
            return false;
        }
        return capture_some();
    }

private:
    // A few buffers of the samples into the temporary recording; at their end, the processing.
    bool capture_some() {
        std::array<std::int16_t, capture_buffer_samples * buffers_per_pass> samples{};
        const std::size_t got = samples_.read(std::span<std::uint8_t>(
            reinterpret_cast<std::uint8_t*>(samples.data()), sizeof samples));
        // Whole buffers only until the end: record_samples fills a partial one with silence.
        record_samples(state_, rec_, std::span(samples).first(got / 2));
        if (got == sizeof samples) {
            return true;
        }
        samples_.close();
        rec_.close();
        if (!rec_.whole()) {
            answer_failure("unwritable_file",
                           quoted_input(rec_.path().string()) +
                               (rec_.failed() ? " (is the disk full?)" : ""),
                           2);
            return false;
        }
        proc_ = std::make_unique<telephone_processing>(p_.store, rec_.path(), state_.histogram);
        if (!proc_->start()) {
            finish();
            return false;
        }
        return true;
    }

    void finish() {
        if (proc_->state() != processing_state::committed) {
            const abandon_reason why = proc_->reason();
            const bool write_failure =
                why == abandon_reason::write_failed || why == abandon_reason::output_uncreatable;
            answer_failure(write_failure ? "unwritable_file" : "recording_dropped",
                           abandon_text(why), write_failure ? 2 : 1);
            return;
        }
        const recorded_audio audio = proc_->result();
        player_session& session = s_.session();
        const int index = session.new_user_message();
        if (index < 0) {
            p_.store.release_slot(audio.slot);
            answer_failure("too_many_entries",
                           "the message table is full; delete a message first (qorlum-tool "
                           "message delete)",
                           1);
            return;
        }
        mes_blk& entry = p_.messages.items[static_cast<std::size_t>(index)];
        if (!name_.empty()) {
            entry.set_name(name_);
        }
        session.commit_recording(index, audio);
        s_.changed();
        std::array<std::uint8_t, mes_blk_size> bytes{};
        encode(entry, bytes);
        s_.log("message " + std::to_string(index) + " added");
        s_.answer_once_saved(client_, {{"ok", true},
                                       {"exit", 0},
                                       {"index", index},
                                       {"record", bytes},
                                       {"speech_level", proc_->gain().level},
                                       {"speech_gain", proc_->gain().gain}});
    }

    void answer_failure(const std::string& code, const std::string& detail, int status) {
        s_.log("message add refused: " + detail);
        s_.answer(client_, control_failure(code, detail, status));
    }

    control_service& s_;
    program& p_;
    control_client_id client_;
    raw_file samples_;
    std::string name_;
    temp_recording rec_;
    capture_state state_;
    std::unique_ptr<telephone_processing> proc_;
};

} // namespace

void message_request(control_service& s, const control_request& r) {
    std::vector<std::string> args = r.args;
    bool missing = false;
    const auto name = take_option(args, "--name", missing);
    const auto now = take_option(args, "--now", missing);
    if (missing || args.size() != 3 || args[0] != "add") {
        s.answer(r.client, control_failure("usage", message_usage));
        return;
    }
    std::string latin1_name;
    if (name) {
        auto latin1 = utf8_to_latin1(*name);
        if (!latin1) {
            s.answer(r.client,
                     control_failure("bad_value", "--name: a character without an 8-bit form"));
            return;
        }
        latin1_name = std::move(*latin1);
    }
    if (now) {
        s.answer(r.client, control_failure("usage", "--now: a running player adds the message at "
                                                    "its own clock; leave --now out"));
        return;
    }
    if (!names_this_installation(s, r, {args[1]}, message_usage)) {
        return;
    }
    // The samples file is named by the client: only one of the tool's own, a regular file of
    // this user directly in the player's directory, is read.
    program& p = s.session().state();
    const std::filesystem::path path = p.file(args[2]);
    struct stat st {};
    if (!samples_name(args[2]) || ::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_uid != ::geteuid() || st.st_size % 2 != 0) {
        s.answer(r.client, control_failure("unreadable_file", quoted_input(args[2]) +
                                                                  " (no samples file of "
                                                                  "message add in the directory)"));
        return;
    }
    raw_file samples = raw_file::open_read(path);
    if (!samples) {
        s.answer(r.client, control_failure("unreadable_file", quoted_input(path.string())));
        return;
    }
    if (s.busy()) {
        s.answer(r.client,
                 control_failure("locked", "the player is busy with another request; run the "
                                           "command again when it has finished"));
        return;
    }
    s.start_work(
        std::make_unique<message_work>(s, r.client, std::move(samples), std::move(latin1_name)));
}

} // namespace qorlum
