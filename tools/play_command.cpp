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

#include "model/program.h"
#include "sound_registry.h"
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
      "play on this device for this run only: a name or id qorlum-tool devices lists, or any "
      "other name the sound back end opens (qorlum-tool devices says which); the stored "
      "choice is kept"},
     {"--seconds", "N",
      "stop after N seconds (0 to 31536000; or with s, m, h or d: 10m); without it, play until "
      "a signal",
      value_type::duration, 0, max_play_seconds}},
    {{.words = {{"DIR"}}, .options = {"--device", "--seconds"}, .local = play_main}}}};

void list(const char* kind, const std::vector<sound_entry>& entries) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
        std::cout << kind << '\t' << i << '\t' << entries[i].key << '\t' << entries[i].description
                  << '\n';
    }
}

nlohmann::json listed(const std::vector<sound_entry>& entries) {
    nlohmann::json out = nlohmann::json::array();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        out.push_back(
            {{"id", i}, {"name", entries[i].key}, {"description", entries[i].description}});
    }
    return out;
}

// The devices of the back end a player without --device plays on.
int devices_main(const command_args& a) {
    const sound_backend* row = choose_sound_backend({});
    if (!row || !row->list) {
        return fail(error_code::no_device, "this program has no sound back end that lists devices");
    }
    const std::vector<sound_entry> outputs = row->list(true);
    const std::vector<sound_entry> inputs = row->list(false);
    if (a.has("--json")) {
        const nlohmann::json j = {{"backend", row->name},
                                  {"names", row->device_help},
                                  {"output", listed(outputs)},
                                  {"input", listed(inputs)}};
        std::cout << j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
        return exit_ok;
    }
    list("output", outputs);
    list("input", inputs);
    return exit_ok;
}

const tool_command devices_cmd{command_row{
    "devices",
    {"devices [--json]"},
    "list the sound devices",
    "Prints the output and input devices the settings dialog offers, one a line: kind, id, "
    "name (what the settings keep), description, from the sound back end a player plays on. "
    "--device takes any of them by name or id, and any other name that back end opens (ALSA: "
    "any PCM name, null, hw:1,0, plughw:CARD=USB).",
    {{"--json", "",
      "print them as one JSON object: \"backend\", the other \"names\" its --device takes, "
      "and \"output\" and \"input\", each a list of id, name and description",
      value_type::none}},
    {{.options = {"--json"}, .local = devices_main}}}};

} // namespace

} // namespace qorlum::tool
