// qorlum-tool: the player's command-line companion (inspection, pack building, offline render).
#include "tool_errors.h"
#include "tool_help.h"
#include "tool_registry.h"

#include <algorithm>
#include <iostream>

namespace qorlum::tool {

namespace {

std::vector<registered_command>& commands() {
    static std::vector<registered_command> list;
    return list;
}

std::vector<std::string> registered_names() {
    std::vector<std::string> names;
    for (const auto& c : registered_commands()) {
        names.push_back(c.name);
    }
    return names;
}

bool asks_for_help(const std::string& arg) {
    return arg == "--help" || arg == "-h";
}

// COMMAND --help: the command's entry, wherever --help stands among its arguments.
int show_command_help(const std::string& name) {
    const command_help* help = find_command_help(name);
    if (help == nullptr) {
        return fail_advised(tool_error::usage, "no help for command " + quoted_input(name) +
                                                   "; qorlum-tool --help lists the commands");
    }
    print_command_help(std::cout, *help);
    return exit_ok;
}

} // namespace

tool_command::tool_command(std::string name, std::string usage, command_fn run) {
    commands().push_back({std::move(name), std::move(usage), std::move(run)});
}

const std::vector<registered_command>& registered_commands() {
    return commands();
}

} // namespace qorlum::tool

int main(int argc, char** argv) {
    using namespace qorlum::tool;
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        return fail_advised(tool_error::usage, "no command; qorlum-tool --help lists the commands");
    }
    if (asks_for_help(args[0])) {
        print_overview(std::cout, registered_names());
        return exit_ok;
    }
    if (args[0] == "--man") {
        write_man_page(std::cout, registered_names());
        return exit_ok;
    }
    if (args[0] == "--commands") {
        for (const auto& name : registered_names()) {
            std::cout << name << '\n';
        }
        return exit_ok;
    }
    for (const auto& c : registered_commands()) {
        if (c.name == args[0]) {
            name_running_command(c.name);
            if (std::any_of(args.begin() + 1, args.end(), asks_for_help)) {
                return show_command_help(c.name);
            }
            return c.run(std::vector<std::string>(args.begin() + 1, args.end()));
        }
    }
    return fail_advised(tool_error::usage, "unknown command " + quoted_input(args[0]) +
                                               "; qorlum-tool --help lists the commands");
}
