// What qorlum-tool says about itself: one table describing every command and option, which
// feeds `qorlum-tool --help`, `qorlum-tool COMMAND --help` and the man page (`--man`).
//
// The table is kept apart from the command registrations: a command is described here by its
// name, and only the commands this build registers are shown. A registered command without an
// entry is a fault the tool's tests catch.
#pragma once

#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qorlum::tool {

struct option_help {
    std::string_view flag;  // "--seconds"
    std::string_view value; // "N", empty for a switch
    std::string_view text;
};

struct command_help {
    std::string_view name;                  // the first word on the command line
    std::vector<std::string_view> synopses; // each a whole command line after "qorlum-tool "
    std::string_view summary;               // one line for the overview
    std::string_view text;                  // what it does, reads and writes; its exit statuses
    std::vector<option_help> options;
};

// Every entry, in the order the overview lists them.
std::span<const command_help> command_helps();
const command_help* find_command_help(std::string_view name);

// `names` are the registered commands; entries of other commands are left out.
void print_overview(std::ostream& out, const std::vector<std::string>& names);
// `program` starts each synopsis: the tool for its commands, or a program with an entry of its own.
void print_command_help(std::ostream& out, const command_help& help,
                        std::string_view program = "qorlum-tool");
void write_man_page(std::ostream& out, const std::vector<std::string>& names);

} // namespace qorlum::tool
