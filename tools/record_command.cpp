// qorlum-tool record: records a user message from a sound input, for a box beside the phone system
// with no screen. It records until N seconds have passed or SIGINT (Ctrl-C), SIGTERM or SIGHUP
// arrives, showing the level of each buffer as a bar when stderr is a terminal, then processes and
// binds the recording as the record dialog's Stop does: to the user message INDEX, or to a new one
// (the default). It is the installation's one writer while it runs: beside a running player it
// refuses with exit 2.
#include "headless_loop.h"
#include "recorded_message.h"
#include "standard_streams.h"
#include "tool_args.h"
#include "tool_errors.h"
#include "tool_registry.h"
#include "writer_lock.h"

#include "model/program.h"
#include "recording/capture.h"
#include "recording/level_meter.h"
#include "recording/temp_recording.h"
#include "sound_registry.h"
#include "tool_libraries.h"

#include <iostream>
#include <unistd.h>

namespace qorlum::tool {

namespace {

int record_main(const command_args& a);

const tool_command record_cmd{command_row{
    "record",
    {"record DIR [--message INDEX | --new] [--device NAME] [--seconds N]"},
    "record a user message from a sound input",
    "Records from a sound input until N seconds have passed or SIGINT (Ctrl-C), SIGTERM or "
    "SIGHUP, showing the level as a bar when stderr is a terminal, then processes the recording "
    "for the telephone and binds it as the record dialog's Stop does, printing the entry as "
    "JSON. Holds the installation's lock. Exit 0 when stored; 1 when the recording was silent or "
    "too short (nothing changed); 2 for bad arguments, a device that does not open, a file that "
    "cannot be written or a locked installation.",
    {{.flag = "--message",
      .value = "INDEX",
      .help = "record over this user message, keeping its name and schedule",
      .excludes = "--new"},
     {"--new", "", "record a new user message (the default)", value_type::none},
     {"--device", "NAME",
      "the sound input by name or description (qorlum-tool devices lists them); default the "
      "one the "
      "record dialog last used"},
     {"--seconds", "N",
      "stop after N seconds (1 to 86400; or with s, m, h or d: 2m); without it, record until "
      "a signal",
      value_type::duration, 1, 86400}},
    {{.words = {{"DIR"}},
      .options = {"--message", "--new", "--device", "--seconds"},
      .local = record_main}}}};

struct record_request {
    std::filesystem::path dir;
    std::optional<std::string> message;
    std::optional<std::string> device;
    std::optional<std::int64_t> seconds;
};

// The level as the record dialog's meter shows it, in 40 columns: '#' green, '!' red.
void show_level(std::int8_t level) {
    constexpr column_span bar{0, 40};
    const meter_parts parts = parts_of(bar, meter_level(level));
    std::string line = "\rRecord level [";
    for (int c = bar.left; c < bar.right; ++c) {
        line += c < parts.green.right ? '#' : (c < parts.red.right ? '!' : ' ');
    }
    line += "] " + std::to_string(level) + "   ";
    std::cerr << line << std::flush;
}

// The input asked for, else the one the record dialog last used, else the first.
int input_device(const sound_devices& devices, const record_request& req, const program& p) {
    if (req.device) {
        return find_input(devices, *req.device);
    }
    const int stored = p.settings.record_input_device;
    return stored >= 0 && stored < devices.input_count() ? stored : 0;
}

int record(const record_request& req) {
    headless_loop loop;
    sound_opened sound = open_sound(loop.events, {});
    if (!sound.devices) {
        return fail(error_code::no_device, sound.refusal);
    }
    sound_devices& devices = *sound.devices;

    auto lock = lock_for_writing(req.dir);
    if (!lock) {
        return exit_usage;
    }
    program p(req.dir);
    load_to_write(p);
    p.update_clock();
    const int device = input_device(devices, req, p);
    if (device < 0 || device >= devices.input_count()) {
        return fail(error_code::no_device,
                    req.device ? quoted_input(*req.device) : std::string("no sound input"));
    }
    recording_target target;
    if (int rc = choose_target(p, req.message ? &*req.message : nullptr, target); rc != exit_ok) {
        return rc;
    }
    capture cap(devices, p.file(temp_recording_name));
    const bool bar = draws_in_place(STDERR_FILENO); // the level, redrawn in place
    if (bar) {
        cap.on_level = show_level;
    }
    if (!cap.start(device).started) {
        return fail(error_code::device_failed,
                    quoted_input(devices.input_name(device)) + " does not open for recording");
    }
    if (::isatty(STDERR_FILENO) == 1) {
        std::cerr << "Recording from " << devices.input_name(device) << "; Ctrl-C stops.\n";
    }
    loop.run(req.seconds);
    const auto done = cap.stop();
    if (bar) {
        std::cerr << '\n';
    }
    return store_recording(p, target, *done);
}

// The row checked the words: one DIR, --message not with --new, --seconds within its range.
int record_main(const command_args& a) {
    record_request req;
    req.dir = a.words[0];
    req.message = a.text("--message");
    req.device = a.text("--device");
    req.seconds = a.number("--seconds");
    if (int rc = check_installation(req.dir); rc != exit_ok) {
        return rc;
    }
    return record(req);
}

} // namespace

} // namespace qorlum::tool
