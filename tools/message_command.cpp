// qorlum-tool message add|list|delete: the user messages of an installation without the record
// dialog. `add` makes a new user message from an audio file as New User Message and a recording
// of the same samples would: the samples go through the capture path in whole buffers of 2048
// (the last one filled up with silence) into "rec.tmp", then through the telephone processing.
// Beside a running player, `add` hands the samples to it (message_forward.h).
// `list` shows the dialog's list; `delete` does what its Delete does.
#include "json_records.h"
#include "message_forward.h"
#include "recorded_message.h"
#include "recording_input.h"
#include "tool_args.h"
#include "tool_errors.h"
#include "tool_registry.h"
#include "writer_lock.h"

#include "library/state_file.h"
#include "program.h"
#include "recording/temp_recording.h"
#include "recording/user_messages.h"

#include <algorithm>
#include <iostream>

namespace qorlum::tool {

namespace {

constexpr const char* message_usage = "message add DIR AUDIOFILE [--name TEXT] [--now EPOCH] | "
                                      "message list DIR | message delete DIR INDEX";

// The samples as a capture of them would have left them: "rec.tmp" and the histogram.
captured_recording capture_samples(const program& p, const std::vector<std::int16_t>& samples) {
    temp_recording rec(p.file(temp_recording_name));
    capture_state state;
    record_samples(state, rec, samples);
    rec.close();
    captured_recording out;
    out.histogram = state.histogram;
    out.buffers = rec.buffers();
    out.whole = rec.whole();
    out.write_failed = rec.failed();
    return out;
}

int add(std::vector<std::string> args) {
    bool missing = false;
    const auto name = take_option(args, "--name", missing);
    const auto now_text = take_option(args, "--now", missing);
    if (missing || args.size() != 2) {
        return fail(tool_error::usage, message_usage);
    }
    const std::filesystem::path dir = args[0];
    const std::filesystem::path audio = args[1];
    recording_target target;
    if (name) {
        auto latin1 = utf8_to_latin1(*name);
        if (!latin1) {
            return fail(tool_error::bad_value, "--name: a character without an 8-bit form");
        }
        target.name = std::move(*latin1);
    }
    std::optional<std::int64_t> now;
    if (now_text && !(now = parse_integer(*now_text, INT32_MIN, INT32_MAX))) {
        return fail(tool_error::bad_number, quoted_input(*now_text));
    }
    if (int rc = check_installation(dir); rc != exit_ok) {
        return rc;
    }
    std::error_code ec;
    if (!std::filesystem::is_regular_file(audio, ec)) {
        return fail(tool_error::unreadable_file, quoted_input(audio.string()));
    }
    auto loaded = load_recording_samples(audio);
    if (auto* e = std::get_if<audio_error>(&loaded)) {
        return fail(tool_error::bad_audio, quoted_input(audio.string()) + ": " + e->what);
    }
    const auto& samples = std::get<std::vector<std::int16_t>>(loaded);
    std::vector<std::string> options;
    if (name) {
        options.insert(options.end(), {"--name", *name});
    }
    if (now_text) {
        options.insert(options.end(), {"--now", *now_text});
    }
    if (auto forwarded = forward_message(dir, samples, options)) {
        return *forwarded;
    }
    auto lock = lock_for_writing(dir);
    if (!lock) {
        return exit_usage;
    }
    program p(dir);
    if (now) {
        p.time = [t = static_cast<std::int32_t>(*now)] { return t; };
    }
    load_to_write(p);
    p.update_clock();
    if (choose_target(p, nullptr, target) != exit_ok) {
        return exit_none;
    }
    return store_recording(p, target, capture_samples(p, samples));
}

int list(const std::vector<std::string>& args) {
    if (args.size() != 1) {
        return fail(tool_error::usage, message_usage);
    }
    if (int rc = check_installation(args[0]); rc != exit_ok) {
        return rc;
    }
    program p(args[0]);
    load_state(p);
    nlohmann::json rows = nlohmann::json::array();
    for (const user_message_row& row : user_message_rows(p.messages)) {
        nlohmann::json j = to_json(p.messages.items[static_cast<std::size_t>(row.index)]);
        j["index"] = row.index;
        rows.push_back(std::move(j));
    }
    std::cout << rows.dump(2) << '\n';
    return exit_ok;
}

int remove(const std::vector<std::string>& args) {
    if (args.size() != 2) {
        return fail(tool_error::usage, message_usage);
    }
    const auto index = parse_integer(args[1], INT64_MIN, INT64_MAX);
    if (!index) {
        return fail(tool_error::bad_number, quoted_input(args[1]));
    }
    if (int rc = check_installation(args[0]); rc != exit_ok) {
        return rc;
    }
    auto lock = lock_for_writing(args[0]);
    if (!lock) {
        return exit_usage;
    }
    program p(args[0]);
    load_to_write(p);
    if (*index < 0 || *index >= p.messages.count ||
        !listed_user_message(p.messages.items[static_cast<std::size_t>(*index)])) {
        return fail_advised(tool_error::no_such_message,
                            quoted_input(args[1]) +
                                " is no listed user message; qorlum-tool message list DIR lists "
                                "them");
    }
    delete_message(p, static_cast<int>(*index));
    if (!save_state(p)) {
        return fail(tool_error::unwritable_file, quoted_input(p.file(state_file_name).string()));
    }
    nlohmann::json j = to_json(p.messages.items[static_cast<std::size_t>(*index)]);
    j["index"] = *index;
    std::cout << j.dump(2) << '\n';
    return exit_ok;
}

const tool_command message_cmd{"message", message_usage, [](const std::vector<std::string>& args) {
                                   if (args.empty()) {
                                       return fail(tool_error::usage, message_usage);
                                   }
                                   const std::vector<std::string> rest(args.begin() + 1,
                                                                       args.end());
                                   if (args[0] == "add") {
                                       return add(rest);
                                   }
                                   if (args[0] == "list") {
                                       return list(rest);
                                   }
                                   if (args[0] == "delete") {
                                       return remove(rest);
                                   }
                                   return fail(tool_error::usage, message_usage);
                               }};

} // namespace

} // namespace qorlum::tool
