#include "control/control_commands.h"

#include "dialogs/edit_arguments.h"
#include "dialogs/settings_rules.h"
#include "library/records.h"
#include "program.h"
#include "text/command_words.h"
#include "text/input_quote.h"

#include <array>
#include <system_error>

namespace qorlum {

namespace {

const char* const edit_usage_words = "edit DIR";
const char* const settings_usage = "settings DIR [--level N] [--device NAME|INDEX]";

void edit_request(control_service& s, const control_request& r) {
    std::vector<std::string> args = r.args;
    const std::string usage = std::string(edit_usage_words) + " " + edit_options_usage;
    auto taken = take_edit_arguments(args);
    if (auto* fault = std::get_if<edit_argument_fault>(&taken)) {
        s.answer(r.client, fault->usage ? control_failure("usage", usage)
                                        : control_failure("bad_value", fault->detail));
        return;
    }
    const edit_arguments& a = std::get<edit_arguments>(taken);
    if (args.size() != 1) {
        s.answer(r.client, control_failure("usage", usage));
        return;
    }
    auto index = parse_integer(a.index_text, INT64_MIN, INT64_MAX);
    if (!index) {
        s.answer(r.client, control_failure("bad_number",
                                           "--message " + quoted_input(a.index_text) + " (0 to " +
                                               std::to_string(message_capacity - 1) + ")"));
        return;
    }
    if (!names_this_installation(s, r, args, usage.c_str())) {
        return;
    }
    program& p = s.session().state();
    if (*index < 0 || *index >= p.messages.count) {
        s.answer(r.client, control_failure("no_such_message",
                                           quoted_input(a.index_text) + " (the table holds " +
                                               std::to_string(p.messages.count) + " messages)"));
        return;
    }
    const int i = static_cast<int>(*index);
    const mes_blk& record = p.messages.items[static_cast<std::size_t>(i)];
    s.session().commit_message(i, editor_ok(record, changes_for(record, a)));
    s.changed();
    std::array<std::uint8_t, mes_blk_size> bytes{};
    encode(p.messages.items[static_cast<std::size_t>(i)], bytes);
    s.log("message " + std::to_string(i) + " edited");
    s.answer_once_saved(r.client, {{"ok", true}, {"exit", 0}, {"record", bytes}});
}

// A device by its list index, its key (the PCM name) or its product name; -1 when none.
int device_id(const sound_devices& devices, const std::string& given) {
    if (auto index = parse_integer(given, 0, 127)) {
        return *index < devices.output_count() ? static_cast<int>(*index) : -1;
    }
    for (int id = 0; id < devices.output_count() && id <= 127; ++id) {
        if (devices.output_key(id) == given || devices.output_name(id) == given) {
            return id;
        }
    }
    return -1;
}

void settings_request(control_service& s, const control_request& r) {
    std::vector<std::string> args = r.args;
    bool missing = false;
    const auto level = take_option(args, "--level", missing);
    const auto device = take_option(args, "--device", missing);
    if (missing || args.size() != 1) {
        s.answer(r.client, control_failure("usage", settings_usage));
        return;
    }
    if (level && level->size() > level_edit_chars) {
        s.answer(r.client,
                 control_failure("bad_number",
                                 quoted_input(*level) + " (the level takes at most 3 characters)"));
        return;
    }
    if (!names_this_installation(s, r, args, settings_usage)) {
        return;
    }
    player_session& session = s.session();
    std::optional<int> id;
    if (device) {
        id = device_id(session.output_devices(), *device);
        if (*id < 0) {
            s.answer(r.client, control_failure("no_device",
                                               quoted_input(*device) +
                                                   " (run qorlum-tool settings DIR for the list)"));
            return;
        }
    }
    program& p = session.state();
    if (level) {
        session.set_level(read_level_edit(*level).level);
    }
    // Moving to the device it plays on already would only break the programme off.
    if (id && *id != p.settings.output_device) {
        session.set_output_device(*id);
    } else if (id) {
        session.mark_dirty();
    }
    s.changed();
    s.log("settings: level " + std::to_string(p.settings.on_hold_level) + ", output device " +
          std::to_string(p.settings.output_device));
    s.answer_once_saved(r.client, {{"ok", true},
                                   {"exit", 0},
                                   {"level", int{p.settings.on_hold_level}},
                                   {"output_device", int{p.settings.output_device}}});
}

struct command_entry {
    const char* name;
    control_handler handler;
};

constexpr command_entry commands[] = {
    {"edit", edit_request},
    {"settings", settings_request},
    {"import", import_request},
    {"message", message_request},
};

} // namespace

control_handler control_command(const std::string& command) {
    for (const command_entry& c : commands) {
        if (command == c.name) {
            return c.handler;
        }
    }
    return nullptr;
}

bool names_this_installation(control_service& s, const control_request& r,
                             const std::vector<std::string>& rest, const char* usage) {
    if (rest.size() != 1) {
        s.answer(r.client, control_failure("usage", usage));
        return false;
    }
    const std::filesystem::path given(rest[0]);
    const std::filesystem::path dir = given.is_absolute() || r.cwd.empty() ? given : r.cwd / given;
    std::error_code ec;
    if (!std::filesystem::equivalent(dir, s.session().state().directory(), ec)) {
        s.answer(r.client,
                 control_failure("not_a_directory",
                                 quoted_input(rest[0]) + " (this player plays " +
                                     quoted_input(s.session().state().directory().string()) + ")"));
        return false;
    }
    return true;
}

} // namespace qorlum
