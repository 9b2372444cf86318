/*
 * Gathers one program's command rows from three places: copies of the core's writing commands with
 * this program's preparations filled in, rows registered by static objects, and the socket verbs
 * that take a DIR. Registration goes into function-local statics, so it works from static
 * constructors in whatever order the source files are initialised. The core's copies are made
 * once, at the first call of tool_rows, so a tool_preparation registered after that has no effect.
 */
#include "tool_registry.h"

#include "control/socket_verbs.h"
#include "control/writing_commands.h"

#include <algorithm>
#include <list>

namespace qorlum::cli {

namespace {

// A list: rows keep their addresses as more are registered.
std::list<command_row>& own_rows() {
    static std::list<command_row> rows;
    return rows;
}

struct preparation {
    std::string_view command;
    std::string_view verb;
    prepare_fn prepare;
};

std::vector<preparation>& preparations() {
    static std::vector<preparation> list;
    return list;
}

std::vector<std::string_view>& order() {
    static std::vector<std::string_view> names;
    return names;
}

// The core's rows as this program runs them: with its preparations set.
const std::list<command_row>& core_rows() {
    static const std::list<command_row> rows = [] {
        std::list<command_row> copies;
        for (const command_row* r : writing_commands()) {
            command_row& row = copies.emplace_back(*r);
            // A preparation that matches no command and verb is passed over in silence; when two
            // match the same verb, the one registered later wins.
            for (verb_spec& v : row.verbs) {
                for (const preparation& p : preparations()) {
                    if (p.command == row.name && p.verb == v.word) {
                        v.prepare = p.prepare;
                    }
                }
            }
        }
        return copies;
    }();
    return rows;
}

// A name that is not listed ranks one past the last: with three names listed they rank 0 to 2 and
// every other row 3, so those tie and tool_rows sorts them by name.
std::size_t rank(std::string_view name) {
    const auto& names = order();
    return static_cast<std::size_t>(std::find(names.begin(), names.end(), name) - names.begin());
}

} // namespace

tool_command::tool_command(command_row row) {
    own_rows().push_back(std::move(row));
}

tool_command::tool_command(command_row row, command_fn run) {
    // Replaces whatever verbs the row came with.
    row.verbs = {
        verb_spec{.local = [run = std::move(run)](const command_args& a) { return run(a.words); },
                  .checked = false}};
    own_rows().push_back(std::move(row));
}

tool_preparation::tool_preparation(std::string_view command, std::string_view verb,
                                   prepare_fn prepare) {
    preparations().push_back({command, verb, std::move(prepare)});
}

void set_overview_order(std::vector<std::string_view> names) {
    order() = std::move(names);
}

std::vector<const command_row*> tool_rows() {
    std::vector<const command_row*> rows;
    for (const command_row& r : core_rows()) {
        rows.push_back(&r);
    }
    for (const command_row& r : own_rows()) {
        rows.push_back(&r);
    }
    // The socket's verbs that name an installation are commands too: the tool sends them to
    // the player running there.
    for (const command_row* r : socket_verbs()) {
        if (!r->verbs.empty() && !r->verbs[0].words.empty() && r->verbs[0].words[0].name == "DIR") {
            rows.push_back(r);
        }
    }
    std::stable_sort(rows.begin(), rows.end(), [](const command_row* a, const command_row* b) {
        const std::size_t ra = rank(a->name), rb = rank(b->name);
        return ra != rb ? ra < rb : a->name < b->name;
    });
    return rows;
}

} // namespace qorlum::cli
