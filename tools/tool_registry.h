// qorlum-tool's subcommands. Each source file of the tool registers its subcommand families
// with a static `tool_command`; main() dispatches on the first argument.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace qorlum::tool {

// Exit statuses shared by every subcommand.
inline constexpr int exit_ok = 0;
inline constexpr int exit_none = 1;  // ran, but found nothing to do (e.g. no pack applied)
inline constexpr int exit_usage = 2; // bad arguments or unreadable input; nothing written

using command_fn = std::function<int(const std::vector<std::string>& args)>;

struct tool_command {
    tool_command(std::string name, std::string usage, command_fn run);
};

struct registered_command {
    std::string name;
    std::string usage;
    command_fn run;
};

const std::vector<registered_command>& registered_commands();

} // namespace qorlum::tool
