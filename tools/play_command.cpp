// qorlum-tool play DIR [--device NAME] [--seconds N]: the programme of an installation played
// through a sound device, headless, on a player session as the main window has one: the Qt
// event loop runs the session's idle step on every idle pass, the device's notices go to the
// session, and a failed open is retried every 5 seconds. It is the installation's one writer
// while it plays: beside a running player it refuses with exit 2. SIGTERM, SIGINT and SIGHUP end it
// through the same exit as --seconds. The first line on stdout is "start EPOCH": the clock the
// programme started from, for `qorlum-tool render DIR --start EPOCH` to render the same
// programme.
//
// qorlum-tool devices: the output and input devices with their ids.
#include "headless_loop.h"
#include "tool_args.h"
#include "tool_errors.h"
#include "tool_registry.h"

#include "program.h"
#include "session/player_session.h"

#include <iostream>

namespace qorlum::tool {

namespace {

const char* const play_usage = "play DIR [--device NAME] [--seconds N]";
constexpr std::int64_t max_play_seconds = 86400 * 365;

struct play_request {
    std::filesystem::path dir;
    std::optional<std::string> device;
    std::optional<std::int64_t> seconds;
};

int play(const play_request& req) {
    headless_loop loop;
    event_host& events = loop.events;
    alsa_devices& devices = loop.devices;

    int device = -1;
    if (req.device) {
        device = devices.find_output(*req.device);
        if (device < 0 || device > 127) {
            return fail(tool_error::no_device, quoted_input(*req.device));
        }
    }
    program p(req.dir);
    {
        player_session session(p, devices, events);
        // Whether the device opened at any time of the run: one that never did played nothing,
        // which is a failure however the run ends.
        bool opened = false;
        session_listener listener;
        listener.output_failed = [] {
            fail(tool_error::device_failed, "retrying every 5 seconds");
        };
        listener.output_back = [&opened] { opened = true; };
        session.set_listener(std::move(listener));
        // The device asked for plays this run only; the stored choice is not changed.
        const session_start started =
            session.start(req.device ? std::optional<int>(device) : std::nullopt);
        if (!started.started()) {
            return fail_advised(tool_error::locked, started.refusal);
        }
        if (started.loaded.damaged) {
            std::cerr << "qorlum-tool: " << started.loaded.message << '\n';
        }
        opened = opened || !session.output_retrying();
        std::cout << "start " << p.clock.now << std::endl;
        const idle_hook_handle refill = events.add_idle_hook([&session] { return session.idle(); });
        loop.run(req.seconds);
        if (!opened) {
            fail(tool_error::device_failed,
                 "the device never opened" +
                     (req.seconds ? " within " + std::to_string(*req.seconds) + " seconds"
                                  : std::string()) +
                     ", nothing was played");
            return exit_none;
        }
    }
    return exit_ok; // the program's end closes the players
}

const tool_command play_cmd{
    "play", play_usage, [](const std::vector<std::string>& in) {
        std::vector<std::string> args = in;
        bool missing = false;
        play_request req;
        req.device = take_option(args, "--device", missing);
        auto seconds = take_option(args, "--seconds", missing);
        if (missing || args.size() != 1) {
            return fail(tool_error::usage, play_usage);
        }
        req.dir = args[0];
        if (seconds) {
            req.seconds = parse_integer(*seconds, 0, max_play_seconds);
            if (!req.seconds) {
                return fail_number("--seconds", *seconds, 0, max_play_seconds);
            }
        }
        if (!is_dir(req.dir)) {
            return fail(tool_error::not_a_directory, quoted_input(req.dir.string()));
        }
        return play(req);
    }};

void list(const char* kind, const std::vector<alsa_pcm>& pcms) {
    for (std::size_t i = 0; i < pcms.size(); ++i) {
        std::cout << kind << '\t' << i << '\t' << pcms[i].name << '\t' << pcms[i].product << '\n';
    }
}

const tool_command devices_cmd{"devices", "devices", [](const std::vector<std::string>& args) {
                                   if (!args.empty()) {
                                       return fail(tool_error::usage, "devices");
                                   }
                                   list("output", list_alsa_pcms(true));
                                   list("input", list_alsa_pcms(false));
                                   return exit_ok;
                               }};

} // namespace

} // namespace qorlum::tool
