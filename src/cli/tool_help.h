// What a program says about itself, printed from its command table (tool_registry.h): the
// overview of `--help`, `COMMAND --help` and the man page (`--man`). Every row, its synopses and
// its options come from the one table the dispatcher checks the words against.
#pragma once

#include "control/command_table.h"

#include <ostream>
#include <span>
#include <string_view>
#include <vector>

namespace qorlum::cli {

// qorlum-tool's rows, then the picture program's (which shows only its own).
std::vector<const command_row*> command_helps();
const command_row* find_command_help(std::string_view name);

// The picture program's row: a program of its own (it needs Qt Gui and Widgets), so its
// synopsis follows its name.
const command_row& picture_program_row();

void print_overview(std::ostream& out, std::span<const command_row* const> rows);
// `program` starts each synopsis: the tool for its commands, or a program with a row of its own.
void print_command_help(std::ostream& out, const command_row& row,
                        std::string_view program = "qorlum-tool");
void write_man_page(std::ostream& out, std::span<const command_row* const> rows);

} // namespace qorlum::cli
