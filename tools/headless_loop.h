// The event loop of a tool that drives sound devices without a window: the poll host the
// devices hand their notices through, catching the quit signals (SIGTERM, SIGINT, SIGHUP end
// the loop through the normal exit). The sound devices are the front end's, from the sound
// back ends' list (sound_registry.h). No Qt: the tool maps none of it.
// Members in this order: each needs the ones before it, and goes before them.
#pragma once

#include "poll_host.h"
#include "tool_libraries.h"

#include <algorithm>
#include <cstdint>
#include <optional>

namespace qorlum::tool {

class headless_loop {
public:
    headless_loop() { events.end_on_quit_signals(); }
    headless_loop(const headless_loop&) = delete;
    headless_loop& operator=(const headless_loop&) = delete;

    // Runs the loop until a quit signal or `events.quit`, or until `seconds` have passed when
    // given; the status the loop was ended with (0 for a signal and for the time running out).
    int run(std::optional<std::int64_t> seconds) {
        if (seconds) {
            time_up_.arm(*seconds);
        }
        const int status = events.run();
        events.kill_timer(time_up_, 0);
        return status;
    }

private:
    // Ends the loop once `seconds` have passed. A timer's period is an int of milliseconds,
    // so a run of up to a year is counted down in steps of at most a day.
    struct time_up final : timer_sink {
        explicit time_up(poll_host& h) : host(h) {}
        void arm(std::int64_t seconds) {
            left = seconds;
            step();
        }
        void step() {
            const std::int64_t now = std::min<std::int64_t>(left, 86400);
            left -= now;
            host.set_timer(*this, 0, static_cast<int>(now * 1000));
        }
        void timer(int) override {
            if (left == 0) {
                host.quit(0);
            } else {
                step();
            }
        }
        poll_host& host;
        std::int64_t left = 0;
    };

public:
    poll_host events;

private:
    time_up time_up_{events};
};

} // namespace qorlum::tool
