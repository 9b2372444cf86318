// qorlum-tool: the player's command-line companion (inspection, pack building, offline render).
// The commands are the rows of one table (the core's writing commands and this program's own);
// the frame in src/cli runs them.
#include "command_line.h"
#include "tool_devices.h"
#include "tool_libraries.h"
#include "tool_registry.h"

int main(int argc, char** argv) {
    using namespace qorlum;
    using namespace qorlum::tool;
    // The order the overview and the man page list the commands in.
    set_overview_order({"play",    "serve",    "status",   "plays",   "devices",   "render",
                        "state",   "schedule", "import",   "pack",    "edit",      "rotation",
                        "message", "record",   "settings", "channel", "subscribe", "unsubscribe",
                        "fetch",   "fleet",    "metrics",  "console"});
    return run_command_line(std::vector<std::string>(argv + 1, argv + argc), tool_devices());
}
