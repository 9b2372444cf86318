// qorlum-console: the web console's program, which qorlum-tool console DIR starts with its words.
// Only this program links the HTTP server; the tool, the player and serve map none of it.
#include "console_run.h"

#include <string>
#include <vector>

int main(int argc, char** argv) {
    return qorlum::console::console_program(std::vector<std::string>(argv + 1, argv + argc));
}
