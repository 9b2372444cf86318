#include "headless_player.h"

#include "tool_errors.h"
#include "tool_registry.h"

#include "alsa_device.h"
#include "event_host.h"
#include "program.h"
#include "quit_signals.h"

#include <QCoreApplication>
#include <QTimer>

#include <iostream>

namespace qorlum::tool {

int run_headless(const headless_options& options, headless_front& front) {
    int argc = 1;
    char name[] = "qorlum-tool";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    event_host events;
    quit_signals on_signal;
    std::unique_ptr<sound_devices> devices = options.make_devices
                                                 ? options.make_devices(events)
                                                 : std::make_unique<alsa_devices>(events);
    std::optional<int> device;
    if (options.make_devices) {
        device = 0;
    } else if (options.device) {
        const auto* alsa = dynamic_cast<const alsa_devices*>(devices.get());
        const int id = alsa != nullptr ? alsa->find_output(*options.device) : -1;
        if (id < 0 || id > 127) {
            return fail(tool_error::no_device, quoted_input(*options.device));
        }
        device = id;
    }
    program p(options.dir);
    {
        player_session session(p, *devices, events);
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
        const session_start started = session.start(device);
        if (!started.started()) {
            return fail_advised(tool_error::locked, started.refusal);
        }
        if (started.loaded.damaged) {
            std::cerr << "qorlum-tool: " << started.loaded.message << '\n';
        }
        opened = !session.output_retrying();
        front.started(session, events, started);
        const idle_hook_handle refill = events.add_idle_hook([&session, &front] {
            const bool more = session.idle();
            return front.idle() || more;
        });
        if (options.seconds) {
            QTimer::singleShot(std::chrono::seconds(*options.seconds), &app,
                               &QCoreApplication::quit);
        }
        int status = app.exec();
        front.stopping(on_signal.received());
        session.set_listener({});
        if (!opened && status == exit_ok) {
            fail(tool_error::device_failed,
                 "the device never opened" +
                     (options.seconds ? " within " + std::to_string(*options.seconds) + " seconds"
                                      : std::string()) +
                     ", nothing was played");
            status = exit_none;
        }
        return status; // the program's end closes the players
    }
}

} // namespace qorlum::tool
