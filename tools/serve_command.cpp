// qorlum-tool serve: the headless player, for months of unattended play. The player as the
// window has it (headless_player.h) with the control socket every player has (status, watch,
// and the writing commands sent by the tools), the reminder logged instead of shown, and one
// line on stderr per event that matters, which journald keeps. Under systemd it says when it
// is ready (sd_notify READY=1) and, when the unit has a watchdog, pings it from the idle pass
// that refills the output, so a player that hangs is restarted.
//
// With --stdout the programme goes to standard output instead of a sound card, in real time,
// for a telephone system that reads music on hold from a program; when the reader closes the
// pipe the player ends with exit 0.
#include "feed_device.h"
#include "feed_resampler.h"
#include "headless_player.h"
#include "tool_args.h"
#include "tool_errors.h"
#include "tool_registry.h"

#include "fleet/channel_follower.h"
#include "model/program.h"
#include "runtime/player_runtime.h"
#include "state/state_file.h"

#include <systemd/sd-daemon.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <iostream>
#include <unistd.h>

namespace qorlum::tool {

namespace {

void log(const std::string& line) {
    std::cerr << "qorlum-tool serve: " << line << std::endl;
}

class serve_front final : public headless_front {
public:
    session_listener listener(player_session& session) override {
        session_ = &session;
        session_listener l;
        l.output_failed = [this] {
            say("output",
                "sound output " + device_name() + " does not open; retrying every 5 seconds");
        };
        l.output_back = [this] { say("output", "sound output " + device_name() + " is back"); };
        l.save_result = [this](bool saved) {
            const std::string file = session_->state().file(state_file_name).string();
            say("save", saved ? "saved " + file + " after failing"
                              : "cannot save " + file +
                                    "; the changes are kept and saved again every 5 seconds "
                                    "(free some space or fix its permissions)");
        };
        l.reminder_due = [this](const std::string& text) {
            say("reminder", "reminder due, the messages are out of date: " + text);
        };
        return l;
    }

    void started(player_runtime& player, const session_start&) override {
        player_ = &player;
        if (auto why = player.listen([](const std::string& line) { log(line); })) {
            log("no control socket, playing on without: " + *why);
        }
        // The channel, when the installation follows one, is checked from now on.
        if (auto why = fleet::follow_channel(player, [](const std::string& line) { log(line); })) {
            log(*why);
        }
        const program& p = player.state();
        log("started in " + p.directory().string() + " (pid " + std::to_string(::getpid()) +
            "): playing on " + device_name() + ", level " +
            std::to_string(p.settings.on_hold_level) + ", start " + std::to_string(p.clock.now));
        if (player.session().read_only()) {
            log(p.directory().string() +
                " cannot be written (read-only filesystem?): playing what it holds; changes will "
                "not be saved");
        }
        sd_notify(0, "READY=1\nSTATUS=playing");
        std::uint64_t usec = 0;
        if (sd_watchdog_enabled(0, &usec) > 0 && usec > 0) {
            ping_every_ = std::chrono::microseconds(usec / 2);
            next_ping_ = std::chrono::steady_clock::now();
        }
    }

    // The last step of the player's idle order, so a player whose refill hangs stops pinging.
    bool idle() override {
        if (ping_every_.count() > 0) {
            const auto now = std::chrono::steady_clock::now();
            if (now >= next_ping_) {
                sd_notify(0, "WATCHDOG=1");
                next_ping_ = now + ping_every_;
            }
        }
        return false;
    }

    void stopping(int signal) override {
        sd_notify(0, "STOPPING=1");
        log(signal != 0 ? std::string("stopping on ") + sigabbrev_np(signal) : "stopping");
    }

private:
    void say(const char* kind, const std::string& line) {
        log(line);
        if (player_ != nullptr) {
            player_->event(kind, line);
        }
    }

    std::string device_name() const {
        const program& p = session_->state();
        const int id = p.settings.output_device;
        const device_lists lists = session_->devices();
        if (id < 0 || id >= static_cast<int>(lists.outputs.size())) {
            return "none";
        }
        return session_->output_devices().output_key(id) + " (" +
               lists.outputs[static_cast<std::size_t>(id)] + ")";
    }

    player_session* session_ = nullptr;
    player_runtime* player_ = nullptr; // from the start on
    std::chrono::microseconds ping_every_{0};
    std::chrono::steady_clock::time_point next_ping_;
};

// The row checked the words: one DIR, each option at most once, --device not with --stdout.
int serve_main(const command_args& a) {
    const auto device = a.text("--device");
    const auto rate_text = a.text("--rate");
    const auto format_text = a.text("--format");
    const bool feed = a.has("--stdout");
    if (!feed && (rate_text || format_text)) {
        return fail(tool_error::usage, usage_of(*a.row)); // the feed's options without the feed
    }
    feed_settings settings;
    const auto rate = rate_text ? feed_rate_named(*rate_text) : std::optional<int>(settings.rate);
    if (!rate) {
        return fail(tool_error::bad_value, "--rate " + *rate_text + " (" + feed_rates_text + ")");
    }
    settings.rate = *rate;
    if (format_text) {
        const auto format = feed_format_named(*format_text);
        if (!format) {
            return fail(tool_error::bad_value,
                        "--format " + *format_text + " (" + feed_formats_text + ")");
        }
        settings.format = *format;
    }
    if (int rc = check_installation(a.words[0]); rc != exit_ok) {
        return rc;
    }
    headless_options options;
    options.dir = a.words[0];
    options.device = device;
    if (feed) {
        // A reader that goes is the end of the feed, seen as EPIPE, not a signal that kills.
        std::signal(SIGPIPE, SIG_IGN);
        options.make_devices = [settings](host& h) {
            return std::make_unique<feed_devices>(h, settings, [&h](int error) {
                if (error == 0) {
                    log("the reader closed the pipe; stopping");
                    h.quit(exit_ok);
                } else {
                    log(std::string("cannot write the programme to standard output: ") +
                        std::strerror(error) + "; stopping");
                    h.quit(exit_none);
                }
            });
        };
    }
    serve_front front;
    return run_headless(options, front);
}

const tool_command serve_cmd{command_row{
    "serve",
    {"serve DIR [--device NAME]",
     "serve DIR --stdout [--rate 8000|16000|11025] [--format slin|ulaw|alaw]"},
    "the headless player for unattended play, with systemd readiness and a PBX feed",
    "Plays the installation in DIR for as long as it runs, holding its lock, retrying the "
    "output and saving when idle, and logs one line per event that matters on stderr. It "
    "reports readiness and pings the watchdog under systemd, and answers qorlum-tool status "
    "and the writing commands on qorlum.sock in DIR. SIGTERM ends it with exit 0.",
    {{.flag = "--device",
      .value = "NAME",
      .help = "play on this ALSA device: a name or id qorlum-tool devices lists, or any PCM "
              "name aplay -D takes (null, hw:1,0, plughw:CARD=USB)",
      .excludes = "--stdout"},
     {"--stdout", "",
      "write the live programme to standard output in real time instead of a sound device; "
      "a closed pipe ends it with exit 0",
      value_type::none},
     {"--rate", "8000|16000|11025", "the sample rate of --stdout (default 8000)"},
     {"--format", "slin|ulaw|alaw", "16-bit linear, or G.711 mu-law or A-law (default slin)"}},
    {{.words = {{"DIR"}},
      .options = {"--device", "--stdout", "--rate", "--format"},
      .local = serve_main}}}};

} // namespace

} // namespace qorlum::tool
