// qorlum-tool: the player's command-line companion (inspection, pack building, offline render).
#include "tool_errors.h"
#include "tool_registry.h"

#include <iostream>

namespace qorlum::tool {

namespace {

std::vector<registered_command>& commands() {
    static std::vector<registered_command> list;
    return list;
}

void print_usage(std::ostream& out) {
    out << "usage:\n";
    for (const auto& c : registered_commands()) {
        out << "  qorlum-tool " << c.usage << '\n';
    }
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
        return fail(tool_error::usage, "no command (qorlum-tool --help lists them)");
    }
    if (args[0] == "--help" || args[0] == "-h") {
        print_usage(std::cout);
        return exit_ok;
    }
    for (const auto& c : registered_commands()) {
        if (c.name == args[0]) {
            return c.run(std::vector<std::string>(args.begin() + 1, args.end()));
        }
    }
    // Errors are one line on stderr; the list of commands is what --help is for.
    return fail(tool_error::usage, "unknown command " + args[0]);
}
