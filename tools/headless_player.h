// What `play` and `serve` share: the player (runtime/player_runtime.h) on the tool's poll loop,
// as qorlumr has it on Qt's. The runtime runs its idle order on every idle pass with the
// front's step last, the device's notices go to the session, a failed open is retried every 5
// seconds, and SIGTERM, SIGINT and SIGHUP end the loop through the normal exit, which saves
// what is unsaved.
#pragma once

#include "platform/host.h"
#include "platform/sound_device.h"
#include "runtime/player_runtime.h"
#include "session/player_session.h"
#include "sound_registry.h"
#include "tool_libraries.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace qorlum::tool {

// What a command adds to the headless player.
class headless_front {
public:
    virtual ~headless_front() = default;
    // The session's listener, set before it starts.
    virtual session_listener listener(player_session& session) = 0;
    // The player plays (or retries its output); `started.loaded` says what was loaded.
    virtual void started(player_runtime& player, const session_start& started) = 0;
    // Every idle pass, the last step of the player's idle order; true when it wants another
    // pass at once.
    virtual bool idle() { return false; }
    // The loop has ended, the player still there; `signal` is the one that ended it, or 0.
    virtual void stopping(int signal) { (void)signal; }
};

struct headless_options {
    std::filesystem::path dir;
    // An output device by its listed name or id, or any name the sound back end opens, played
    // this run only; the stored choice otherwise.
    std::optional<std::string> device;
    std::optional<std::int64_t> seconds; // ends the loop after that long
    // What is asked of the sound back ends' list beside `device`: a back end by name (the
    // feed), and a stream's descriptor and form; the list's choice for `device` by default.
    sound_request sound;
    // A stop asked for by a signal ends with exit 0 also when the device never opened (said
    // in a line all the same): a service manager's stop is no failure of the service.
    bool stop_on_signal_is_success = false;
};

// Runs until the loop ends; the command's exit status: the loop's (0 after a signal or
// `seconds`; a front may end it with another), 1 when the device never opened in all that
// time (unless a signal ended it and `stop_on_signal_is_success`), exit_locked (75) when
// another writer holds the directory, or 2 when its lock cannot be made or the device does not
// open at all (ALSA knows no PCM of that name), with the line said.
int run_headless(const headless_options& options, headless_front& front);

} // namespace qorlum::tool
