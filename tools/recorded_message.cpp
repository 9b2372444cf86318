/*
 * Turns the samples waiting in the temporary recording into a stored user message, in two calls.
 * choose_target comes first and settles an index in the message table, adding an entry in memory
 * when no index is given. store_recording then takes that target with the finished capture,
 * processes the audio, binds it to the entry and saves the state. Both work on the same program,
 * and the table must not be reordered between them, because the target holds only an index.
 */
#include "recorded_message.h"

#include "control/json_records.h"
#include "tool_args.h"
#include "tool_errors.h"
#include "tool_registry.h"

#include "model/program.h"
#include "recording/user_messages.h"
#include "state/state_file.h"
#include "tool_libraries.h"

#include <iostream>

namespace qorlum::tool {

namespace {

int processed(program& p, const recording_target& target, const captured_recording& rec) {
    const auto path = p.file(temp_recording_name);
    if (!rec.whole) {
        return fail(error_code::unwritable_file,
                    quoted_input(path.string()) + (rec.write_failed ? " (is the disk full?)" : ""));
    }
    telephone_processing proc(p.store, path, rec.histogram);
    proc.start();
    // The command has nothing else to serve meanwhile, so the steps run back to back until the
    // processing is committed or abandoned.
    while (proc.step() == processing_state::running) {
    }
    if (proc.state() != processing_state::committed) {
        const bool write_failure = proc.reason() == abandon_reason::write_failed ||
                                   proc.reason() == abandon_reason::output_uncreatable;
        // The reason says what to do about it.
        const int code = fail_advised(write_failure ? error_code::unwritable_file
                                                    : error_code::recording_dropped,
                                      abandon_text(proc.reason()));
        return write_failure ? code : exit_none;
    }
    const recorded_audio audio = proc.result();
    // A reference, so the JSON printed below shows the entry as renamed and bound. The index must
    // come from a successful choose_target: the default -1 would become a huge subscript.
    mes_blk& entry = p.messages.items[static_cast<std::size_t>(target.index)];
    // Only a new message takes the target's name; recording over an existing one keeps the name it
    // has.
    if (target.created && !target.name.empty()) {
        entry.set_name(target.name);
    }
    bind_recording(p, target.index, audio);
    if (!save_state(p)) {
        // Nothing on disk names the new audio; it goes, and the installation is as it was.
        p.store.release_slot(audio.slot);
        return fail(error_code::unwritable_file, quoted_input(p.file(state_file_name).string()));
    }
    // Reached only once the state is saved, so JSON on stdout means the message is stored.
    nlohmann::json j = to_json(entry);
    j["index"] = target.index;
    j["speech_level"] = proc.gain().level;
    j["speech_gain"] = proc.gain().gain;
    std::cout << j.dump(2) << '\n';
    return exit_ok;
}

} // namespace

int store_recording(program& p, const recording_target& target, const captured_recording& rec) {
    // All the early returns of `processed` come back here, so the temporary file is removed
    // whatever the outcome, and only after the processing has read it.
    const int rc = processed(p, target, rec);
    remove_file(p.file(temp_recording_name));
    return rc;
}

int choose_target(program& p, const std::string* index_text, recording_target& target) {
    if (index_text == nullptr) {
        target.index = new_user_message(p.messages, p.clock.now);
        target.created = true;
        if (target.index < 0) {
            return fail_advised(error_code::too_many_entries,
                                "the message table is full; delete a message first "
                                "(qorlum-tool message delete)");
        }
        return exit_ok;
    }
    // The full 64-bit range is accepted here so that the two errors stay apart: "abc" is a bad
    // number, while "-1" is a number that names no message.
    const auto index = parse_integer(*index_text, INT64_MIN, INT64_MAX);
    if (!index) {
        return fail(error_code::bad_number, quoted_input(*index_text));
    }
    // The range is tested before the entry is looked up, so the subscript is never negative or
    // past the count.
    if (*index < 0 || *index >= p.messages.count ||
        !is_user_message(p.messages.items[static_cast<std::size_t>(*index)])) {
        return fail_advised(error_code::no_such_message,
                            quoted_input(*index_text) +
                                " is no user message; qorlum-tool message list DIR lists them");
    }
    target.index = static_cast<int>(*index);
    return exit_ok;
}

} // namespace qorlum::tool
