// qorlum-tool edit DIR --message INDEX [edits...]: the schedule editor's OK step without the
// window. Each option given stands for an edit the operator changed; the others stay untouched,
// and the radios and boxes stay as the editor would show them for the record. Beside a running
// player the edit goes to the player, which makes it and saves it.
#include "json_records.h"
#include "player_forward.h"
#include "tool_args.h"
#include "tool_errors.h"
#include "tool_registry.h"
#include "writer_lock.h"

#include "dialogs/edit_arguments.h"
#include "dialogs/schedule_editor.h"
#include "library/state_file.h"
#include "program.h"
#include "text/schedule_text.h"

#include <array>
#include <iostream>

namespace qorlum::tool {

namespace {

const std::string edit_usage = std::string("edit DIR ") + edit_options_usage;

nlohmann::json record_json(const mes_blk& r) {
    nlohmann::json j = to_json(r);
    j["commence_date"] = format_date(r.commence);
    j["commence_time"] = format_time(r.commence);
    j["expiry_date"] = format_date(r.expiry);
    j["expiry_time"] = format_time(r.expiry);
    return j;
}

int run_edit(const std::string& dir, const edit_arguments& req) {
    auto index = parse_integer(req.index_text, INT64_MIN, INT64_MAX);
    if (!index) {
        return fail_number("--message", req.index_text, 0, message_capacity - 1);
    }
    if (int rc = check_installation(dir); rc != exit_ok) {
        return rc;
    }
    // The one writer: the lock is held from the load to the save.
    auto lock = lock_for_writing(dir);
    if (!lock) {
        return exit_usage;
    }
    program p(dir);
    load_to_write(p);
    if (*index < 0 || *index >= p.messages.count) {
        return fail(tool_error::no_such_message,
                    quoted_input(req.index_text) + " (the table holds " +
                        std::to_string(p.messages.count) + " messages)");
    }
    mes_blk& record = p.messages.items[static_cast<std::size_t>(*index)];
    record = editor_ok(record, changes_for(record, req));
    if (!save_state(p)) {
        return fail(tool_error::unwritable_file, quoted_input(p.file(state_file_name).string()));
    }
    std::cout << record_json(record).dump(2) << '\n';
    return exit_ok;
}

// A running player's answer: the record as it saved it.
int print_forwarded(const nlohmann::json& answer) {
    if (auto record = answered_record(answer)) {
        std::cout << record_json(*record).dump(2) << '\n';
    }
    return answer_status(answer);
}

const tool_command edit_cmd{"edit", edit_usage, [](const std::vector<std::string>& given) {
                                std::vector<std::string> args = given;
                                auto taken = take_edit_arguments(args);
                                if (auto* fault = std::get_if<edit_argument_fault>(&taken)) {
                                    return fault->usage
                                               ? fail(tool_error::usage, edit_usage)
                                               : fail(tool_error::bad_value, fault->detail);
                                }
                                if (args.size() != 1) {
                                    return fail(tool_error::usage, edit_usage);
                                }
                                if (auto answer = forward_to_player(args[0], "edit", given)) {
                                    return print_forwarded(*answer);
                                }
                                return run_edit(args[0], std::get<edit_arguments>(taken));
                            }};

} // namespace

} // namespace qorlum::tool
