// qorlumr: the program entry. The base name it is started under chooses the run mode; as the
// player it works in the directory that holds the program file, notes whether this is the
// first run after an installation (any argument at all), and runs the application until its
// frame has closed.
#include "application.h"
#include "event_host.h"
#include "shell_services.h"

#include "alsa_device.h"
#include "install/run_mode.h"
#include "playback/sequencer.h"
#include "playback/wsc.h"
#include "program.h"

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

void not_in_this_build(const char* what) {
    std::fprintf(stderr, "qorlumr: %s is not part of this build\n", what);
}

} // namespace

int main(int argc, char** argv) {
    // The old system needed its error mode set so that a drive without media returned an error
    // instead of raising a system dialog. Nothing here raises such a dialog: a missing file or
    // directory is an error the call returns, so there is nothing to set.
    const std::string program_path = argc > 0 && argv[0] != nullptr ? argv[0] : "qorlumr";
    const qorlum::run_mode_actions actions{
        [](const std::string&) { not_in_this_build("installing"); },
        [](const std::string&) { not_in_this_build("uninstalling"); },
    };
    if (qorlum::select_run_mode(program_path, qorlum::running_program_directory(), actions)) {
        return 0;
    }
    const bool first_run = qorlum::first_run_from(argc);

    qorlum::ui::application app(argc, argv);
    qorlum::event_host events;
    std::error_code ec;
    std::filesystem::path dir = std::filesystem::current_path(ec);
    qorlum::program p(ec ? std::filesystem::path(".") : dir);
    p.first_run = first_run;
    qorlum::alsa_devices devices(events);
    qorlum::wsc output(devices, p, [&p](std::span<std::int16_t, qorlum::fill_samples> out) {
        qorlum::buffer_fill(p, out);
    });
    return app.run({p, output, events, qorlum::ui::shell_services::desktop()});
}
