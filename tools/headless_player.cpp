#include "headless_player.h"

#include "tool_errors.h"
#include "tool_registry.h"

#include "headless_loop.h"
#include "journal_stream.h"
#include "sound_registry.h"

#include "text/command_words.h"
#include "tool_libraries.h"

#include <iostream>

namespace qorlum::tool {

int run_headless(const headless_options& options, headless_front& front) {
    headless_loop loop;
    // By its place in `qorlum-tool devices`, by its key or description, or any name the back
    // end opens; the back end is the list's choice for the request.
    sound_request request = options.sound;
    request.device = options.device;
    sound_opened sound = open_sound(loop.events, request);
    if (!sound.devices) {
        return fail(error_code::device_failed,
                    options.device ? quoted_input(*options.device) + " " + sound.refusal
                                   : sound.refusal);
    }
    if (sound.output && *sound.output > 127) {
        return fail(error_code::no_device, quoted_input(options.device.value_or("")));
    }
    const std::optional<int> device = sound.output;
    sound_devices& devices = *sound.devices;
    player_runtime player(loop.events, devices, options.dir);
    player_session& session = player.session();
    // Whether the device opened at any time of the run: one that never did played nothing,
    // which is a failure however the run ends.
    bool opened = false;
    session_listener listener = front.listener(session);
    listener.output_back = [&opened, back = std::move(listener.output_back)] {
        opened = true;
        if (back) {
            back();
        }
    };
    session.set_listener(std::move(listener));
    // The device asked for plays this run only; the stored choice is not changed.
    const session_start started = player.start(device, [&front] { return front.idle(); });
    if (!started.started()) {
        fail_advised(error_code::locked, started.refusal);
        return started.held_elsewhere ? exit_locked : exit_usage;
    }
    if (started.loaded.damaged) {
        std::cerr << priority_prefix(log_priority::warning)
                  << "qorlum-tool: " << started.loaded.message << '\n';
    }
    opened = !session.output_retrying();
    front.started(player, started);
    int status = loop.run(options.seconds);
    const int signal = loop.events.quit_signal();
    front.stopping(signal);
    session.set_listener({});
    if (!opened && status == exit_ok && signal != 0 && options.stop_on_signal_is_success) {
        std::cerr << priority_prefix(log_priority::warning)
                  << "qorlum-tool: the sound device never opened in this run; nothing was "
                     "played\n";
    } else if (!opened && status == exit_ok) {
        fail(error_code::device_failed,
             "the device never opened" +
                 (options.seconds ? " within " + std::to_string(*options.seconds) + " seconds"
                                  : std::string()) +
                 ", nothing was played");
        status = exit_none;
    }
    return status; // the player's end closes the output and saves what is unsaved
}

} // namespace qorlum::tool
