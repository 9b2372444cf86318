// qorlumr: the program entry. The base name it is started under chooses the run mode (the
// installer "lumsetup" or "install", the uninstaller "uninst", else the player); as the
// player it works in the directory that holds the program file, notes whether this is the
// first run after an installation (any argument at all), and runs the application on the player
// (runtime/player_runtime.h) until its frame has closed or a signal asks it to end. The player
// answers on its control socket all the while.
#include "application.h"
#include "event_host.h"
#include "install_modes.h"
#include "shell_services.h"

#include "control/window_request.h"
#include "fleet/channel_follower.h"
#include "install/package_handover.h"
#include "install/run_mode.h"
#include "runtime/player_runtime.h"
#include "sound_registry.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <unistd.h>

namespace {

// `--help` and `--version` answer and end, in every run mode and whatever follows them: asking
// what the program is must not install it, start a first run or take the installation's lock.
bool answered_a_question(int argc, char** argv) {
    if (argc < 2) {
        return false;
    }
    const std::string_view arg = argv[1];
    if (arg == "--version") {
        std::printf("qorlumr %s\n", QORLUM_VERSION);
        return true;
    }
    if (arg == "--help" || arg == "-h") {
        std::printf("usage: qorlumr [argument]\n"
                    "Plays the on-hold programme of the installation in the directory of this "
                    "program file.\n"
                    "Any argument marks a first run after an installation: it imports the pack "
                    "beside it and opens the help.\n"
                    "Started as lumsetup or install it installs, as uninst it uninstalls.\n"
                    "  --help     show this and end\n"
                    "  --version  show the version and end\n"
                    "See qorlumr(1) and qorlum-tool(1).\n");
        return true;
    }
    return false;
}

// The line the package's launcher leaves when it could not bring this installation up to the
// package's version (it starts this copy all the same); empty when there is none. Taken out of
// the environment, so nothing this player starts hears it again.
std::string launcher_update_failure() {
    const char* text = std::getenv("QORLUM_UPDATE_FAILED");
    std::string line = text != nullptr ? text : "";
    ::unsetenv("QORLUM_UPDATE_FAILED");
    return line;
}

// A start that did not come through the package's launcher goes through it when the package
// holds another player than this copy: the launcher updates this installation (named to it in
// QORLUM_DIR) and starts the updated copy, marked so that it plays. When the launcher cannot
// be started this copy plays as it is.
void hand_over_to_package(char** argv) {
    const bool launched = std::getenv(qorlum::launched_marker) != nullptr;
    ::unsetenv(qorlum::launched_marker);
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    const auto launcher = qorlum::handover_launcher(qorlum::installed_package(), self, launched);
    if (!launcher) {
        return;
    }
    const char* was = std::getenv("QORLUM_DIR");
    const std::string user_dir = was != nullptr ? was : "";
    ::setenv("QORLUM_DIR", self.parent_path().c_str(), 1);
    argv[0] = const_cast<char*>(launcher->c_str());
    ::execv(launcher->c_str(), argv);
    std::fprintf(stderr, "qorlumr: cannot start %s to update this copy (%s); it plays as it is\n",
                 launcher->c_str(), std::strerror(errno));
    if (was != nullptr) {
        ::setenv("QORLUM_DIR", user_dir.c_str(), 1);
    } else {
        ::unsetenv("QORLUM_DIR");
    }
}

} // namespace

int main(int argc, char** argv) {
    if (answered_a_question(argc, argv)) {
        return 0;
    }
    // A drive or file that is missing is an error value the call returns here; nothing raises a
    // system dialog, so there is no error mode to set.
    const std::string program_path = argc > 0 && argv[0] != nullptr ? argv[0] : "qorlumr";
    // The procedures find their own file through /proc/self/exe, whatever path they were
    // started under; the path only chose the mode.
    int mode_status = 0;
    const qorlum::run_mode_actions actions{
        [&](const std::string&) { mode_status = qorlum::ui::run_install(argc, argv); },
        [&](const std::string&) { mode_status = qorlum::ui::run_uninstall(argc, argv); },
    };
    if (qorlum::select_run_mode(program_path, qorlum::running_program_directory(), actions)) {
        return mode_status;
    }
    hand_over_to_package(argv);
    const bool first_run = qorlum::first_run_from(argc);
    const std::string update_failure = launcher_update_failure();

    qorlum::ui::application app(argc, argv);
    qorlum::event_host events;
    // A quit signal ends the loop (and any modal one inside it) through the normal exit.
    events.end_on_quit_signals();
    std::error_code ec;
    std::filesystem::path dir = std::filesystem::current_path(ec);
    qorlum::sound_opened sound = qorlum::open_sound(events, {});
    if (!sound.devices) {
        std::fprintf(stderr, "qorlumr: %s; reinstall the player\n", sound.refusal.c_str());
        return 1;
    }
    qorlum::player_runtime player(events, *sound.devices, ec ? std::filesystem::path(".") : dir);
    player.state().first_run = first_run;
    if (auto refused = player.claim()) {
        // A second player would give callers two programmes: it ends before anything plays.
        // Started again from the menu, the user wants the window of the one that runs.
        const std::filesystem::path& here = player.state().directory();
        if (!qorlum::ask_to_show_window(here, qorlum::show_window_answer_ms)) {
            std::fprintf(stderr, "qorlumr: a player runs in %s; its window is shown\n",
                         here.c_str());
            return 0;
        }
        std::fprintf(stderr, "qorlumr: %s\n", refused->c_str());
        if (!qorlum::ui::application::is_offscreen()) {
            qorlum::ui::shell_services::desktop().inform(
                nullptr, QStringLiteral("On Hold Messages"), QString::fromStdString(*refused));
        }
        return 1;
    }
    // The tools reach the running player through its control socket; without one it still plays.
    if (auto why = player.listen()) {
        std::fprintf(stderr, "qorlumr: no control socket: %s\n", why->c_str());
    }
    // The channel, when the installation follows one, is checked and put live by the player.
    if (auto why = qorlum::fleet::follow_channel(player, [](const std::string& line) {
            std::fprintf(stderr, "qorlumr: %s\n", line.c_str());
        })) {
        std::fprintf(stderr, "qorlumr: %s\n", why->c_str());
    }
    const qorlum::ui::shell_services services = qorlum::ui::shell_services::desktop();
    if (!update_failure.empty() && !qorlum::ui::application::is_offscreen()) {
        // Shown once the window is up; the launcher has put the line on stderr already.
        events.post([&] {
            services.inform(nullptr, QStringLiteral("On Hold Messages"),
                            QString::fromStdString(update_failure));
        });
    }
    return app.run({player, events, services});
}
