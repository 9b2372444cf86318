// qorlum-tool play: the programme of an installation played through a sound device, headless,
// by the player as the main window has it (headless_player.h), without its control socket. It
// is the installation's one writer while it plays: beside a running player it refuses with
// exit 75, as serve does. SIGTERM, SIGINT and SIGHUP end it through the same exit as --seconds. The
// first line on stdout is "start EPOCH": the clock the programme started from, for `qorlum-tool
// render DIR
// --start EPOCH` to render the same programme.
//
// qorlum-tool devices: the output and input devices with their ids, as lines or as JSON.
#include "tool_args.h"
#include "tool_errors.h"
#include "tool_registry.h"

#include "headless_player.h"

#include "alsa_device.h"
#include "model/program.h"
#include "tool_libraries.h"

#include <nlohmann/json.hpp>

#include <iostream>

namespace qorlum::tool {

namespace {

constexpr std::int64_t max_play_seconds = 86400 * 365;

// Prints the start line the render needs; says so when the output does not open.
class play_front final : public headless_front {
public:
    session_listener listener(player_session&) override {
        session_listener l;
        l.output_failed = [] { fail(error_code::device_failed, "retrying every 5 seconds"); };
        return l;
    }
    void started(player_runtime& player, const session_start&) override {
        std::cout << "start " << player.state().clock.now << std::endl;
    }
};

// The words are checked by the row: one DIR, --seconds within its range.
int play_main(const command_args& a) {
    headless_options options;
    options.dir = a.words[0];
    options.device = a.text("--device");
    options.seconds = a.number("--seconds");
    if (!is_dir(options.dir)) {
        return fail(error_code::not_a_directory, quoted_input(a.words[0]));
    }
    play_front front;
    return run_headless(options, front);
}

const tool_command play_cmd{command_row{
    "play",
    {"play DIR [--device NAME] [--seconds N]"},
    "play an installation's programme through a sound device",
    "Plays the programme of the installation in DIR headless, as the player does, and "
    "holds the installation's lock while it plays. The first line on stdout is "
    "\"start EPOCH\": render from that EPOCH gives the same programme. A device that "
    "fails is retried every 5 seconds. SIGTERM, SIGINT and SIGHUP end it. Exit 0 when "
    "it played; 1 when the device never opened; 2 for bad arguments or a lock that cannot "
    "be made; 75 when another player or command holds the installation.",
    {{"--device", "NAME",
      "play on this ALSA device for this run only: a name or id qorlum-tool devices lists, "
      "or any PCM name aplay -D takes (null, hw:1,0, plughw:CARD=USB); the stored choice is "
      "kept"},
     {"--seconds", "N", "stop after N seconds (0 to 31536000); without it, play until a signal",
      value_type::integer, 0, max_play_seconds}},
    {{.words = {{"DIR"}}, .options = {"--device", "--seconds"}, .local = play_main}}}};

void list(const char* kind, const std::vector<alsa_pcm>& pcms) {
    for (std::size_t i = 0; i < pcms.size(); ++i) {
        std::cout << kind << '\t' << i << '\t' << pcms[i].name << '\t' << pcms[i].product << '\n';
    }
}

nlohmann::json listed(const std::vector<alsa_pcm>& pcms) {
    nlohmann::json out = nlohmann::json::array();
    for (std::size_t i = 0; i < pcms.size(); ++i) {
        out.push_back({{"id", i}, {"name", pcms[i].name}, {"description", pcms[i].product}});
    }
    return out;
}

int devices_main(const command_args& a) {
    if (a.has("--json")) {
        const nlohmann::json j = {{"output", listed(list_alsa_pcms(true))},
                                  {"input", listed(list_alsa_pcms(false))}};
        std::cout << j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
        return exit_ok;
    }
    list("output", list_alsa_pcms(true));
    list("input", list_alsa_pcms(false));
    return exit_ok;
}

const tool_command devices_cmd{command_row{
    "devices",
    {"devices [--json]"},
    "list the sound devices",
    "Prints the output and input devices the settings dialog offers, one a line: kind, id, ALSA "
    "name, description. --device takes any of them by name or id, and any other PCM name ALSA "
    "knows (null, hw:1,0, plughw:CARD=USB).",
    {{"--json", "",
      "print them as one JSON object: \"output\" and \"input\", each a list of id, name and "
      "description",
      value_type::none}},
    {{.options = {"--json"}, .local = devices_main}}}};

} // namespace

} // namespace qorlum::tool
