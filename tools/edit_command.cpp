// qorlum-tool edit DIR --message INDEX [edits...]: the schedule editor's OK step without the
// window. Each option given stands for an edit the operator changed; the others stay untouched,
// and the radios and boxes stay as the editor would show them for the record.
#include "json_records.h"
#include "tool_args.h"
#include "tool_errors.h"
#include "tool_registry.h"
#include "writer_lock.h"

#include "dialogs/schedule_editor.h"
#include "dialogs/schedule_text.h"
#include "library/state_file.h"
#include "program.h"

#include <cctype>
#include <iostream>

namespace qorlum::tool {

namespace {

constexpr const char* edit_usage =
    "edit DIR --message INDEX [--name TEXT] [--commence-date TEXT] [--commence-time TEXT] "
    "[--expiry-date TEXT] [--expiry-time TEXT] [--from TEXT] [--to TEXT] [--days LIST] "
    "[--importance very-low|low|normal|high|very-high]";

struct text_option {
    const char* flag;
    std::optional<std::string> editor_changes::*edit;
};

constexpr text_option text_options[] = {
    {"--name", &editor_changes::name},
    {"--commence-date", &editor_changes::commence_date},
    {"--commence-time", &editor_changes::commence_time},
    {"--expiry-date", &editor_changes::expiry_date},
    {"--expiry-time", &editor_changes::expiry_time},
    {"--from", &editor_changes::from},
    {"--to", &editor_changes::to},
};

std::string lower(std::string_view text) {
    std::string out;
    for (char ch : text) {
        out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(ch))));
    }
    return out;
}

// A radio's option name: its label in lower case, words joined by "-" ("very-low").
std::string radio_option(const importance_choice& c) {
    std::string name = lower(c.label);
    for (char& ch : name) {
        ch = ch == ' ' ? '-' : ch;
    }
    return name;
}

std::optional<importance_radio> radio_named(const std::string& name) {
    for (const importance_choice& c : importance_choices) {
        if (radio_option(c) == name) {
            return c.radio;
        }
    }
    return std::nullopt;
}

// "Mon,Wed,Sun" as the bits of the boxes it ticks; "" ticks none. Day names in any case.
std::optional<std::uint8_t> days_named(const std::string& list) {
    std::uint8_t bits = 0;
    if (list.empty()) {
        return bits;
    }
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = list.find(',', start);
        const std::string day = lower(list.substr(start, comma - start));
        bool known = false;
        for (const weekday_box& box : weekday_boxes) {
            if (lower(box.label) == day) {
                bits = static_cast<std::uint8_t>(bits | box.bit);
                known = true;
            }
        }
        if (!known) {
            return std::nullopt;
        }
        if (comma == std::string::npos) {
            return bits;
        }
        start = comma + 1;
    }
}

// The given edits, read from the arguments; a bad value is reported and ends the command.
struct edit_request {
    std::string dir;
    std::string index_text;
    editor_changes given; // only the text edits; the radio and boxes below
    std::optional<importance_radio> importance;
    std::optional<std::uint8_t> days;
};

int read_request(std::vector<std::string> args, edit_request& req) {
    bool missing = false;
    auto index = take_option(args, "--message", missing);
    for (const text_option& o : text_options) {
        if (auto text = take_option(args, o.flag, missing)) {
            auto latin1 = utf8_to_latin1(*text);
            if (!latin1) {
                return fail(tool_error::bad_value,
                            std::string(o.flag) + ": a character without an 8-bit form");
            }
            req.given.*o.edit = std::move(*latin1);
        }
    }
    auto days = take_option(args, "--days", missing);
    auto importance = take_option(args, "--importance", missing);
    if (missing || !index || args.size() != 1) {
        return fail(tool_error::usage, edit_usage);
    }
    req.dir = args[0];
    req.index_text = *index;
    if (days) {
        req.days = days_named(*days);
        if (!req.days) {
            return fail(tool_error::bad_value,
                        "--days " + quoted_input(*days) + " (a comma-separated list of Mon..Sun)");
        }
    }
    if (importance) {
        req.importance = radio_named(*importance);
        if (!req.importance) {
            return fail(tool_error::bad_value, "--importance " + quoted_input(*importance) +
                                                   " (very-low, low, normal, high or very-high)");
        }
    }
    return exit_ok;
}

nlohmann::json record_json(const mes_blk& r) {
    nlohmann::json j = to_json(r);
    j["commence_date"] = format_date(r.commence);
    j["commence_time"] = format_time(r.commence);
    j["expiry_date"] = format_date(r.expiry);
    j["expiry_time"] = format_time(r.expiry);
    return j;
}

int run_edit(const edit_request& req) {
    auto index = parse_integer(req.index_text, INT64_MIN, INT64_MAX);
    if (!index) {
        return fail_number("--message", req.index_text, 0, message_capacity - 1);
    }
    if (int rc = check_installation(req.dir); rc != exit_ok) {
        return rc;
    }
    // The one writer: the lock is held from the load to the save.
    auto lock = lock_for_writing(req.dir);
    if (!lock) {
        return exit_usage;
    }
    program p(req.dir);
    const state_load_report loaded = load_state_to_write(p);
    if (loaded.damaged) {
        std::cerr << "qorlum-tool: " << loaded.message << '\n';
    }
    if (*index < 0 || *index >= p.messages.count) {
        return fail(tool_error::no_such_message,
                    quoted_input(req.index_text) + " (the table holds " +
                        std::to_string(p.messages.count) + " messages)");
    }
    mes_blk& record = p.messages.items[static_cast<std::size_t>(*index)];
    editor_changes changes = untouched(record);
    for (const text_option& o : text_options) {
        changes.*o.edit = req.given.*o.edit;
    }
    changes.importance = req.importance.value_or(changes.importance);
    changes.weekdays = req.days.value_or(changes.weekdays);
    record = editor_ok(record, changes);
    if (!save_state(p)) {
        return fail(tool_error::unwritable_file, quoted_input(p.file(state_file_name).string()));
    }
    std::cout << record_json(record).dump(2) << '\n';
    return exit_ok;
}

const tool_command edit_cmd{"edit", edit_usage, [](const std::vector<std::string>& args) {
                                edit_request req;
                                if (int rc = read_request(args, req); rc != exit_ok) {
                                    return rc;
                                }
                                return run_edit(req);
                            }};

} // namespace

} // namespace qorlum::tool
