// A program's command table: the core's rows (control/writing_commands.h) and the rows the
// program registers itself, each with a static `tool_command` in the source file that runs it.
// `run_command_line` (command_line.h) dispatches on the first word.
//
// To add a command to qorlum-tool: a row of its own here (a reader, a player), or a row in the
// core's table when it writes (then it runs beside a running player too).
#pragma once

#include "control/command_table.h"
#include "errors/error_table.h"

#include <functional>
#include <string>
#include <vector>

namespace qorlum::cli {

using qorlum::exit_none;
using qorlum::exit_ok;
using qorlum::exit_usage;

using command_fn = std::function<int(const std::vector<std::string>& args)>;

struct tool_command {
    // A row whose verbs carry their handlers.
    explicit tool_command(command_row row);
    // A command that checks its own words: one verb, `run` taking the words after the name.
    tool_command(command_row row, command_fn run);
};

// Sets the client-side step of a core row's verb in this program (message add reads its audio
// file with libsndfile, which the core does not link).
struct tool_preparation {
    tool_preparation(std::string_view command, std::string_view verb, prepare_fn prepare);
};

// Every row of the program: the core's and its own, in the order `overview_order` lists their
// names (the rest after them, by name).
std::vector<const command_row*> tool_rows();
void set_overview_order(std::vector<std::string_view> names);

} // namespace qorlum::cli
