// qorlum-tool play DIR [--device NAME] [--seconds N]: the programme of an installation played
// through a sound device, headless, by the player as the main window has it (headless_player.h),
// without its control socket. It is the installation's one writer while it plays: beside a
// running player it refuses with exit 2. SIGTERM, SIGINT and SIGHUP end it through the same
// exit as --seconds. The first line on stdout is "start EPOCH": the clock the
// programme started from, for `qorlum-tool render DIR --start EPOCH` to render the same
// programme.
//
// qorlum-tool devices: the output and input devices with their ids.
#include "tool_args.h"
#include "tool_errors.h"
#include "tool_registry.h"

#include "headless_player.h"

#include "alsa_device.h"
#include "model/program.h"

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

// Prints the start line the render needs; says so when the output does not open.
class play_front final : public headless_front {
public:
    session_listener listener(player_session&) override {
        session_listener l;
        l.output_failed = [] { fail(tool_error::device_failed, "retrying every 5 seconds"); };
        return l;
    }
    void started(player_runtime& player, const session_start&) override {
        std::cout << "start " << player.state().clock.now << std::endl;
    }
};

int play(const play_request& req) {
    headless_options options;
    options.dir = req.dir;
    options.device = req.device;
    options.seconds = req.seconds;
    play_front front;
    return run_headless(options, front);
}

const tool_command play_cmd{
    command_row{"play",
                {play_usage},
                "play an installation's programme through a sound device",
                "Plays the programme of the installation in DIR headless, as the player does, and "
                "holds the installation's lock while it plays. The first line on stdout is "
                "\"start EPOCH\": render from that EPOCH gives the same programme. A device that "
                "fails is retried every 5 seconds. SIGTERM, SIGINT and SIGHUP end it. Exit 0 when "
                "it played; 1 when the device never opened; 2 for bad arguments or a locked "
                "installation.",
                {{"--device", "NAME",
                  "play on this ALSA device for this run only (qorlum-tool devices lists them); "
                  "the stored choice is kept"},
                 {"--seconds", "N",
                  "stop after N seconds (0 to 31536000); without it, play until a signal"}},
                {}},
    [](const std::vector<std::string>& in) {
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

const tool_command devices_cmd{command_row{"devices",
                                           {"devices"},
                                           "list the sound devices",
                                           "Prints the output and input devices, one a line: "
                                           "kind, id, ALSA name, description.",
                                           {},
                                           {}},
                               [](const std::vector<std::string>& args) {
                                   if (!args.empty()) {
                                       return fail(tool_error::usage, "devices");
                                   }
                                   list("output", list_alsa_pcms(true));
                                   list("input", list_alsa_pcms(false));
                                   return exit_ok;
                               }};

} // namespace

} // namespace qorlum::tool
