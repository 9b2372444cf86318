// message add|list|delete: the user messages without the record dialog.
//
// `add` makes a new user message from samples as New User Message and a recording of the same
// samples would: they go through the capture path in whole buffers of 2048 (the last one filled
// up with silence) into a temporary recording of its own, "ctlrec.tmp" (so the record dialog's
// "rec.tmp" is never touched), a few buffers per step, then through the telephone processing,
// one block per step. The tool has read and converted the audio file (the core reads no audio
// formats): offline it hands the samples over in memory; to a running player it passes an open
// file holding them (a memfd) with the request, so nothing is written in the installation
// directory and a client of another user (root) is read as well. The new message
// is made and bound only once the processing has committed: an abandoned recording leaves the
// table as it was, and nothing is saved.
//
// `list` shows the dialog's list; `delete` does what its Delete does.
#include "control/writing_commands.h"

#include "control/json_records.h"
#include "library/raw_file.h"
#include "library/records.h"
#include "model/program.h"
#include "recording/telephone_processing.h"
#include "recording/temp_recording.h"
#include "recording/user_messages.h"
#include "text/input_quote.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <variant>

namespace qorlum {

namespace {

constexpr const char* control_recording_name = "ctlrec.tmp";
// Capture buffers taken from the samples per step: a few milliseconds of work.
constexpr int buffers_per_pass = 16;

// The most a passed samples file may hold: the samples an entry's 32-bit length counts.
constexpr std::int64_t max_passed_bytes = std::int64_t{UINT32_MAX} * 2;

// Where the samples come from: the tool's memory, or the file the client passed.
class sample_source {
public:
    explicit sample_source(std::shared_ptr<const std::vector<std::int16_t>> memory)
        : memory_(std::move(memory)) {}
    // Only the `bytes` the file held when it was checked are read, whatever is added after.
    sample_source(raw_file file, std::size_t bytes) : file_(std::move(file)), file_left_(bytes) {}

    // Bytes into `out`: fewer than out.size() only at the end.
    std::size_t read(std::span<std::uint8_t> out) {
        if (!memory_) {
            const std::size_t got = file_.read(out.first(std::min(out.size(), file_left_)));
            file_left_ -= got;
            return got;
        }
        const std::size_t bytes = memory_->size() * sizeof(std::int16_t);
        const std::size_t n = std::min(out.size(), bytes - at_);
        std::memcpy(out.data(), reinterpret_cast<const std::uint8_t*>(memory_->data()) + at_, n);
        at_ += n;
        return n;
    }
    void close() {
        file_.close();
        memory_.reset();
    }

private:
    std::shared_ptr<const std::vector<std::int16_t>> memory_;
    raw_file file_;
    std::size_t file_left_ = 0;
    std::size_t at_ = 0;
};

// The samples in the file a client passed, under the checks of a data file: a regular file (a
// memfd is one) open for reading, a whole number of samples, no more than an entry holds.
std::variant<sample_source, command_answer> passed_samples(const command_args& a) {
    const std::string& given = a.words[1];
    if (!a.passed) {
        return advised_failure(error_code::unreadable_file,
                               quoted_input(given) +
                                   ": a running player takes the samples only as an open file "
                                   "passed with the request; run qorlum-tool message add");
    }
    open_failure why = open_failure::none;
    raw_file file = raw_file::adopt_read(a.passed->release(), &why);
    const std::int64_t size = file ? file.size() : -1;
    if (!file || size < 0 || size % 2 != 0 || size > max_passed_bytes) {
        const char* what = why == open_failure::not_a_file ? "not a regular file"
                           : !file || size < 0             ? "not readable"
                           : size % 2 != 0                 ? "half a sample at its end"
                                                           : "more samples than a message holds";
        return failure(error_code::unreadable_file,
                       quoted_input(given) + " (the samples passed with the request: " + what +
                           ")");
    }
    return sample_source(std::move(file), static_cast<std::size_t>(size));
}

nlohmann::json entry_json(const program& p, int index) {
    nlohmann::json j = to_json(p.messages.items[static_cast<std::size_t>(index)]);
    j["index"] = index;
    return j;
}

class message_work final : public command_work {
public:
    message_work(command_runtime& rt, sample_source samples, std::string name)
        : rt_(rt), p_(rt.state()), samples_(std::move(samples)), name_(std::move(name)),
          rec_(p_.file(control_recording_name)) {}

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
            refuse(failure(error_code::unwritable_file,
                           quoted_input(rec_.path().string()) +
                               (rec_.failed() ? " (is the disk full?)" : "")));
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
            // The reason says what to do about it.
            refuse(advised_failure(write_failure ? error_code::unwritable_file
                                                 : error_code::recording_dropped,
                                   abandon_text(why)));
            return;
        }
        const recorded_audio audio = proc_->result();
        const int index = rt_.new_user_message();
        if (index < 0) {
            p_.store.release_slot(audio.slot);
            refuse(advised_failure(error_code::too_many_entries,
                                   "the message table is full; delete a message first "
                                   "(qorlum-tool message delete)",
                                   exit_none));
            return;
        }
        mes_blk& entry = p_.messages.items[static_cast<std::size_t>(index)];
        if (!name_.empty()) {
            entry.set_name(name_);
        }
        rt_.commit_recording(index, audio);
        rt_.log("message " + std::to_string(index) + " added");
        rt_.answer_once_saved([&p = p_, index, gain = proc_->gain()] {
            std::array<std::uint8_t, mes_blk_size> bytes{};
            encode(p.messages.items[static_cast<std::size_t>(index)], bytes);
            nlohmann::json j = entry_json(p, index);
            j["speech_level"] = gain.level;
            j["speech_gain"] = gain.gain;
            command_answer a = success(j.dump(2) + "\n");
            a.fields["index"] = index;
            a.fields["record"] = bytes;
            a.fields["speech_level"] = gain.level;
            a.fields["speech_gain"] = gain.gain;
            return a;
        });
    }

    void refuse(command_answer a) {
        rt_.log("message add refused: " + a.detail);
        rt_.answer(std::move(a));
    }

    command_runtime& rt_;
    program& p_;
    sample_source samples_;
    std::string name_;
    temp_recording rec_;
    capture_state state_;
    std::unique_ptr<telephone_processing> proc_;
};

} // namespace

void message_add_handler(command_runtime& rt, const command_args& a) {
    std::optional<sample_source> samples;
    if (a.samples) {
        samples.emplace(a.samples);
    } else {
        auto passed = passed_samples(a);
        if (auto* refused = std::get_if<command_answer>(&passed)) {
            rt.answer(std::move(*refused));
            return;
        }
        samples.emplace(std::move(std::get<sample_source>(passed)));
    }
    if (rt.busy()) {
        rt.answer(advised_failure(error_code::locked,
                                  "the player is busy with another request; run the command "
                                  "again when it has finished"));
        return;
    }
    rt.start_work(std::make_unique<message_work>(rt, std::move(*samples),
                                                 a.text("--name").value_or(std::string())));
}

void message_list_handler(command_runtime& rt, const command_args&) {
    const program& p = rt.state();
    nlohmann::json rows = nlohmann::json::array();
    for (const user_message_row& row : user_message_rows(p.messages)) {
        rows.push_back(entry_json(p, row.index));
    }
    rt.answer(success(rows.dump(2) + "\n"));
}

void message_delete_handler(command_runtime& rt, const command_args& a) {
    const std::int64_t index = a.word_number(1);
    const program& p = rt.state();
    if (index < 0 || index >= p.messages.count ||
        !listed_user_message(p.messages.items[static_cast<std::size_t>(index)])) {
        rt.answer(advised_failure(error_code::no_such_message,
                                  quoted_input(a.words[1]) +
                                      " is no listed user message; qorlum-tool message list DIR "
                                      "lists them"));
        return;
    }
    const int i = static_cast<int>(index);
    rt.delete_message(i);
    rt.log("message " + std::to_string(i) + " deleted");
    rt.answer_once_saved([&p, i] { return success(entry_json(p, i).dump(2) + "\n"); });
}

} // namespace qorlum
