// qorlum-tool serve: the headless player, for months of unattended play. The player as the
// window has it (headless_player.h) with the control socket every player has (status, watch,
// and the writing commands sent by the tools), the reminder logged instead of shown, and one
// line on stderr per event that matters, which journald keeps (with its priority when stderr
// is the journal's stream). Under systemd it says when it is ready, keeps its status line up
// to date and pings the watchdog while the programme moves (service_notify.h).
//
// With --stdout the programme goes to standard output instead of a sound card, in real time,
// for a telephone system that reads music on hold from a program; when the reader closes the
// pipe the player ends with exit 0.
#include "feed_encoder.h"
#include "feed_resampler.h"
#include "headless_player.h"
#include "journal_stream.h"
#include "local_time.h"
#include "service_notify.h"
#include "tool_args.h"
#include "tool_errors.h"
#include "tool_registry.h"

#include "fleet/channel_follower.h"
#include "model/program.h"
#include "runtime/player_runtime.h"
#include "session/now_playing.h"
#include "state/state_file.h"
#include "tool_libraries.h"

#include <algorithm>
#include <csignal>
#include <cstring>
#include <iostream>
#include <unistd.h>

namespace qorlum::tool {

namespace {

void log(const std::string& line, log_priority p = log_priority::event) {
    std::cerr << priority_prefix(p) << "qorlum-tool serve: " << line << std::endl;
}

class serve_front final : public headless_front {
public:
    explicit serve_front(std::optional<int> keep_months) : keep_months_(keep_months) {}

    session_listener listener(player_session& session) override {
        session_ = &session;
        session_listener l;
        l.output_failed = [this] {
            silent_since_ = session_->silent_since().value_or(now());
            say("output",
                "sound output " + device_name() + " does not open; retrying every 5 seconds",
                log_priority::warning);
        };
        l.output_lost = [this] {
            silent_since_ = session_->silent_since().value_or(now());
            say("output",
                "sound output " + device_name() + " lost at " + local_time_text(silent_since_) +
                    "; the callers hear nothing until it is back, retrying",
                log_priority::warning);
        };
        l.output_back = [this] {
            const std::int64_t at = now();
            say("output", "sound output " + device_name() + " is back at " + local_time_text(at) +
                              " after " +
                              std::to_string(std::max<std::int64_t>(at - silent_since_, 0)) +
                              " s of silence (" + std::to_string(session_->silent_seconds_today()) +
                              " s today)");
        };
        l.save_result = [this](bool saved) {
            const std::string file = session_->state().file(state_file_name).string();
            if (saved) {
                say("save", "saved " + file + " after failing");
            } else {
                say("save",
                    "cannot save " + file +
                        "; the changes are kept and saved again every 5 seconds (free some "
                        "space or fix its permissions)",
                    log_priority::failure);
            }
        };
        l.play_log_health = [this](bool writing, const std::string& line) {
            say("as-run", line, writing ? log_priority::event : log_priority::failure);
        };
        if (keep_months_) {
            session.plays().set_keep_months(*keep_months_);
        }
        l.reminder_due = [this](const std::string& text) {
            say("reminder", "reminder due, the messages are out of date: " + text,
                log_priority::warning);
        };
        return l;
    }

    void started(player_runtime& player, const session_start&) override {
        player_ = &player;
        if (auto why = player.listen([](const std::string& line) { log(line); })) {
            log("no control socket, playing on without: " + *why, log_priority::warning);
        }
        // The channel, when the installation follows one, is checked from now on.
        if (auto why = fleet::follow_channel(player, [](const std::string& line) { log(line); })) {
            log(*why, log_priority::warning);
        }
        const program& p = player.state();
        log("started in " + p.directory().string() + " (pid " + std::to_string(::getpid()) + "): " +
            (player.session().output_retrying() ? "sound output " + device_name() + " not open yet"
                                                : "playing on " + device_name()) +
            ", level " + std::to_string(p.settings.on_hold_level) + ", start " +
            std::to_string(p.clock.now));
        if (player.session().read_only()) {
            log(p.directory().string() +
                    " cannot be written (read-only filesystem?): playing what it holds; changes "
                    "will not be saved",
                log_priority::warning);
        }
        note_nothing_to_play();
        notify_.emplace(
            player.events(),
            [](long long seconds) {
                log("the programme has not moved for " + std::to_string(seconds) +
                        " s (the sound output takes nothing); the watchdog is no longer pinged",
                    log_priority::failure);
            },
            [](long long seconds) {
                log("the programme moves again after " + std::to_string(seconds) +
                    " s still; the watchdog is pinged again");
            });
        notify_->ready(status_line());
    }

    // The last step of the player's idle order: the status systemd shows, and the watchdog's
    // ping, which so says that the whole order ran.
    bool idle() override {
        note_nothing_to_play();
        const wsc& out = session_->output();
        notify_->idle(status_line(), out.is_open(), out.refills());
        return false;
    }

    void stopping(int signal) override {
        if (notify_) {
            notify_->stopping();
        }
        log(signal != 0 ? std::string("stopping on ") + sigabbrev_np(signal) : "stopping");
    }

private:
    // What systemd shows as the unit's status: the trouble first, then what the player does.
    std::string status_line() const {
        if (const auto since = session_->silent_since()) {
            return "output retrying since " + local_time_text(*since);
        }
        if (session_->state().import.holder != import_holder::none) {
            return "importing";
        }
        if (nothing_) {
            return "nothing to play";
        }
        if (session_->state().settings.output_device < 0) {
            return "no sound output chosen";
        }
        return "playing on " + device_name();
    }

    // Said once each time the installation comes to hold nothing that plays; the programme
    // goes on as silence (a feed keeps its stream) until an import brings something.
    // An import under way replaces the tables before it stores their sounds, while the
    // programme plays on: it is judged once the import has ended.
    void note_nothing_to_play() {
        if (session_->state().import.holder != import_holder::none) {
            return;
        }
        const bool nothing = nothing_to_play(session_->state());
        if (nothing && !nothing_) {
            say("programme",
                "nothing to play: no message and no music holds audio; playing silence until "
                "a pack is imported",
                log_priority::warning);
        }
        nothing_ = nothing;
    }

    void say(const char* kind, const std::string& line, log_priority p = log_priority::event) {
        log(line, p);
        if (player_ != nullptr) {
            player_->event(kind, line);
        }
    }

    std::int64_t now() const { return session_->state().time(); }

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

    std::optional<int> keep_months_; // of the as-run log; its default otherwise
    player_session* session_ = nullptr;
    player_runtime* player_ = nullptr;     // from the start on
    std::optional<service_notify> notify_; // on the player's loop, from the start on
    std::int64_t silent_since_ = 0;        // the silence the output's return ends began then
    bool nothing_ = false;
};

// The row checked the words: one DIR, each option at most once, --device not with --stdout.
int serve_main(const command_args& a) {
    const auto device = a.text("--device");
    const auto rate_text = a.text("--rate");
    const auto format_text = a.text("--format");
    const bool feed = a.has("--stdout");
    if (!feed && (rate_text || format_text)) {
        return fail(error_code::usage, usage_of(*a.row)); // the feed's options without the feed
    }
    const auto rate = rate_text ? feed_rate_named(*rate_text) : std::optional<int>(8000);
    if (!rate) {
        return fail(error_code::bad_value, "--rate " + *rate_text + " (" + feed_rates_text + ")");
    }
    if (format_text && !feed_format_named(*format_text)) {
        return fail(error_code::bad_value,
                    "--format " + *format_text + " (" + feed_formats_text + ")");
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
        options.sound.backend = "stdout";
        options.sound.fd = STDOUT_FILENO;
        options.sound.rate = *rate;
        options.sound.encoding = format_text.value_or("slin");
        options.sound.ended = [](host& h, int error) {
            if (error == 0) {
                log("the reader closed the pipe; stopping");
                h.quit(exit_ok);
            } else {
                log(std::string("cannot write the programme to standard output: ") +
                    std::strerror(error) + "; stopping");
                h.quit(exit_none);
            }
        };
        options.sound.log = [](const std::string& line) { log(line); };
    }
    options.stop_on_signal_is_success = true; // systemctl stop is no failure of the service
    // A file size limit (ulimit -f) is a full disk to the player: the write fails and the
    // programme plays on, where the signal's default would end it.
    std::signal(SIGXFSZ, SIG_IGN);
    const auto keep = a.number("--keep-months");
    serve_front front(keep ? std::optional<int>(static_cast<int>(*keep)) : std::nullopt);
    return run_headless(options, front);
}

const tool_command serve_cmd{command_row{
    "serve",
    {"serve DIR [--device NAME] [--keep-months N]",
     "serve DIR --stdout [--rate 8000|16000|11025] [--format slin|ulaw|alaw] [--keep-months N]"},
    "the headless player for unattended play, with systemd readiness and a PBX feed",
    "Plays the installation in DIR for as long as it runs, holding its lock, retrying the "
    "output and saving when idle, and logs one line per event that matters on stderr (an "
    "output lost and back again with the time, an installation with nothing to play), with its "
    "priority (<3>, <4>, <6>) when stderr is the journal. Under systemd it reports readiness, "
    "keeps STATUS= up to date (playing on DEVICE, output retrying since T, importing, nothing "
    "to play) and pings the watchdog at half of WatchdogSec= while the programme moves (a stall "
    "and the move after it each logged once), and it "
    "answers qorlum-tool status and the writing commands on qorlum.sock in DIR. SIGTERM ends "
    "it with exit 0, also when the device never opened. Every play of a message or a music is "
    "one line of the as-run log in DIR/plays/YYYY-MM.jsonl (qorlum-tool plays reads it); a disk "
    "that refuses it stops the log, not the sound, and says so once. Exit 75 when another player "
    "or "
    "command holds DIR (the unit lists it in RestartPreventExitStatus=).",
    {{.flag = "--device",
      .value = "NAME",
      .help = "play on this device: a name or id qorlum-tool devices lists, or any other name "
              "the sound back end opens (qorlum-tool devices says which)",
      .excludes = "--stdout"},
     {"--stdout", "",
      "write the live programme to standard output in real time instead of a sound device; "
      "a closed pipe ends it with exit 0",
      value_type::none},
     {"--rate", "8000|16000|11025", "the sample rate of --stdout (default 8000)"},
     {"--format", "slin|ulaw|alaw", "16-bit linear, or G.711 mu-law or A-law (default slin)"},
     {"--keep-months", "N", "months of the as-run log to keep, this one included (default 13)",
      value_type::integer, 1, 1200}},
    {{.words = {{"DIR"}},
      .options = {"--device", "--stdout", "--rate", "--format", "--keep-months"},
      .local = serve_main}}}};

} // namespace

} // namespace qorlum::tool
