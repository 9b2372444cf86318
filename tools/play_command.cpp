// qorlum-tool play DIR [--device NAME] [--seconds N]: the programme of an installation played
// through a sound device, headless, driven as the main window drives it: the Qt event loop
// runs the wave output's idle refill on every idle pass, the device's notices go to the
// buffer-done handler, and a failed open is retried every 5 seconds. The state is loaded and
// never saved. The first line on stdout is "start EPOCH": the clock the programme started
// from, for `qorlum-tool render DIR --start EPOCH` to render the same programme.
//
// qorlum-tool devices: the output and input devices with their ids.
#include "tool_args.h"
#include "tool_errors.h"
#include "tool_registry.h"

#include "alsa_device.h"
#include "event_host.h"
#include "library/state_file.h"
#include "playback/sequencer.h"
#include "playback/wsc.h"
#include "program.h"

#include <QCoreApplication>
#include <QTimer>

#include <iostream>

namespace qorlum::tool {

namespace {

const char* const play_usage = "play DIR [--device NAME] [--seconds N]";
constexpr int retry_timer = 1;
constexpr int retry_ms = 5000;

// What the main window is to the wave output: the owner of its notices and of its retry.
class output_owner final : public notice_sink, public timer_sink {
public:
    output_owner(wsc& out, host& h) : out_(out), host_(h) {}
    ~output_owner() { host_.kill_timer(*this, retry_timer); }

    void open() {
        if (!out_.open(*this)) {
            fail(tool_error::device_failed, "retrying every 5 seconds");
            host_.set_timer(*this, retry_timer, retry_ms);
        }
    }
    void notice(const wave_notice& n) override {
        if (n.kind == notice_kind::output_done) {
            out_.buffer_done(n.handle, n.header);
        }
    }
    void timer(int id) override {
        if (id != retry_timer) {
            return;
        }
        host_.kill_timer(*this, retry_timer);
        if (!out_.open(*this)) {
            host_.set_timer(*this, retry_timer, retry_ms);
        }
    }

private:
    wsc& out_;
    host& host_;
};

struct play_request {
    std::filesystem::path dir;
    std::optional<std::string> device;
    std::optional<std::int64_t> seconds;
};

int play(const play_request& req) {
    int argc = 1;
    char name[] = "qorlum-tool";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    event_host events;
    alsa_devices devices(events);

    program p(req.dir);
    load_state(p);
    if (req.device) {
        const int id = devices.find_output(*req.device);
        if (id < 0 || id > 127) {
            return fail(tool_error::no_device, *req.device);
        }
        p.settings.output_device = static_cast<std::int8_t>(id);
    }
    playback_start(p);
    std::cout << "start " << p.clock.now << std::endl;

    {
        wsc out(devices, p, [&p](std::span<std::int16_t, fill_samples> s) { buffer_fill(p, s); });
        output_owner owner(out, events);
        idle_hook_handle refill = events.add_idle_hook([&out] {
            out.idle_refill();
            return false;
        });
        owner.open();
        if (req.seconds) {
            QTimer::singleShot(std::chrono::seconds(*req.seconds), &app, &QCoreApplication::quit);
        }
        app.exec();
        refill.reset(); // the hook would outlive the output it refills
    }
    return exit_ok; // the program's end closes the players
}

const tool_command play_cmd{"play", play_usage, [](const std::vector<std::string>& in) {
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
                                    req.seconds = parse_integer(*seconds, 0, 86400 * 365);
                                    if (!req.seconds) {
                                        return fail(tool_error::bad_number, *seconds);
                                    }
                                }
                                if (!is_dir(req.dir)) {
                                    return fail(tool_error::not_a_directory, req.dir.string());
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
