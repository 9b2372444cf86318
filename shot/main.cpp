// qorlum-shot DIR OUT.png --dialog NAME: draws a window of the player offscreen. A program of
// its own because it is the only one besides the player that needs Qt Gui and Widgets; the
// headless qorlum-tool maps none of them.
#include "screenshot_command.h"

#include "tool_errors.h"
#include "tool_help.h"

#include <algorithm>
#include <iostream>

int main(int argc, char** argv) {
    using namespace qorlum;
    cli::name_failing_program("qorlum-shot");
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 1 && args[0] == "--version") {
        std::cout << "qorlum-shot " << QORLUM_VERSION << '\n';
        return 0;
    }
    if (std::any_of(args.begin(), args.end(),
                    [](const std::string& a) { return a == "--help" || a == "-h"; })) {
        cli::print_command_help(std::cout, *cli::find_command_help("qorlum-shot"), "qorlum-shot");
        return 0;
    }
    return shot::screenshot_command(args);
}
