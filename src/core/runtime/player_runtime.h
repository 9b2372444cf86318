// `player_runtime`: the player, assembled once for every front end that plays (the window of
// qorlumr, the headless `qorlum-tool serve` and `play`): the program of one installation
// directory, the player session on the front end's host and sound devices, the control socket
// that answers the tools, and the one order in which their idle steps run.
//
// A front end makes the host and the devices (Qt's loop or poll(2); ALSA, the stdout feed or a
// virtual device), hands them here, and adds only what is its own: the window, its boxes and
// tray; the service's log lines and readiness; the start line of `play`.
//
// The idle order, every idle pass of the host once the session has started:
//   1. the session: the output's refill, then the save when the state is dirty. The output
//      goes first, so nothing a request asks for (an import step) keeps it waiting.
//   2. the control service, when it listens: a request's work one step further, the answers
//      that waited for a save (which step 1 has just made), the watchers told of the status.
//   3. the front end's own step (the window's status, the service's watchdog ping), which
//      so shows what the first two have done in the same pass.
// The pass wants another at once when any step does. Parts added with `add_part` (the
// channel follower) have no step of their own: they run on host timers and posts, and what
// they import runs as the control service's work in step 2.
//
// User-interface thread only. Members go in the reverse of the order they are made: the idle
// hook first, then the parts, then the control service, which lives inside the session's lifetime,
// then the session (closing the output and saving what is unsaved), then the program.
#pragma once

#include "control/control_service.h"
#include "model/program.h"
#include "platform/host.h"
#include "platform/sound_device.h"
#include "session/player_session.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qorlum {

class player_runtime {
public:
    using front_step = std::function<bool()>;
    using log_function = std::function<void(const std::string&)>;

    player_runtime(host& h, sound_devices& devices, std::filesystem::path dir,
                   time_source clock = system_time);
    ~player_runtime();
    player_runtime(const player_runtime&) = delete;
    player_runtime& operator=(const player_runtime&) = delete;

    host& events() { return host_; }
    program& state() { return program_; }
    player_session& session() { return session_; }

    // Takes the installation's one-writer lock (player_session::claim): nothing, or the line
    // that says who holds it.
    std::optional<std::string> claim() { return session_.claim(); }

    // Answers the tools on the control socket from now on; `log` hears of the events the
    // requests make. The one line that says why not, when the socket cannot be made: the
    // player then plays on without control.
    std::optional<std::string> listen(log_function log = {});
    // Tells the control socket's watchers of an event of the front end; nothing without one.
    void event(const std::string& kind, const std::string& text);

    // Starts the session (player_session::start) and, when it plays, runs the idle order on
    // every idle pass of the host from then on, with `front` as its last step.
    session_start start(std::optional<int> device_for_this_run = std::nullopt,
                        front_step front = {});
    // Steps 1 and 2 of the idle order, once; whether they want another pass at once.
    bool idle();

    // The control service once `listen` has made it; nothing before.
    control_service* control() { return control_.get(); }

    // A part of the player made outside the core (the channel follower, which the core does
    // not know): kept for the runtime's life and ended before the control service it uses.
    class part {
    public:
        virtual ~part() = default;
    };
    void add_part(std::unique_ptr<part> p) { parts_.push_back(std::move(p)); }

    // Runs the host's loop until it quits; the status it quit with.
    int run() { return host_.run(); }

private:
    host& host_;
    program program_;
    player_session session_;
    std::unique_ptr<control_service> control_;
    std::vector<std::unique_ptr<part>> parts_; // inside the control service's life
    idle_hook_handle idle_hook_;
};

} // namespace qorlum
