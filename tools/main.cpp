// qorlum-tool: the player's command-line companion (inspection, pack building, offline render).
// The commands are the rows of one table (the core's writing commands and this program's own);
// the frame in src/cli runs them.
#include "command_line.h"
#include "tool_registry.h"

#include "alsa_device.h"
#include "platform/queue_host.h"

#include <memory>

int main(int argc, char** argv) {
    using namespace qorlum;
    using namespace qorlum::tool;
    // The order the overview and the man page list the commands in.
    set_overview_order({"play", "serve", "status", "devices", "render", "state", "schedule",
                        "import", "pack", "edit", "message", "record", "settings"});
    // The sound devices only for a command that asks for them: listing them opens ALSA.
    std::unique_ptr<queue_host> host;
    std::unique_ptr<alsa_devices> devices;
    auto outputs = [&]() -> const sound_devices& {
        if (!devices) {
            host = std::make_unique<queue_host>();
            devices = std::make_unique<alsa_devices>(*host);
        }
        return *devices;
    };
    return run_command_line(std::vector<std::string>(argv + 1, argv + argc), outputs);
}
