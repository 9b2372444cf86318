// qorlum-shot DIR OUT.png --dialog NAME: draws a window of the player offscreen. A program of
// its own because it is the only one besides the player that needs Qt Gui and Widgets; the
// headless qorlum-tool maps none of them.
#include "screenshot_command.h"

#include "tool_errors.h"

int main(int argc, char** argv) {
    qorlum::tool::name_failing_program("qorlum-shot");
    return qorlum::tool::screenshot_command(std::vector<std::string>(argv + 1, argv + argc));
}
