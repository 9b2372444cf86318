#include "service_notify.h"

#include <systemd/sd-daemon.h>

#include <algorithm>
#include <climits>

namespace qorlum::tool {

namespace {

constexpr int ping_timer = 1;

} // namespace

service_notify::service_notify(host& h, std::function<void(long long)> stalled)
    : host_(h), stalled_(std::move(stalled)), ping_timer_(h, *this, ping_timer) {}

void service_notify::ready(const std::string& status) {
    status_ = status;
    sd_notify(0, ("READY=1\nSTATUS=" + status).c_str());
    std::uint64_t usec = 0;
    if (sd_watchdog_enabled(0, &usec) > 0 && usec > 0) {
        interval_ = std::chrono::microseconds(std::min<std::uint64_t>(usec, INT_MAX * 1000ULL));
        const auto half = std::chrono::duration_cast<std::chrono::milliseconds>(interval_ / 2);
        ping_timer_.start(std::max<int>(static_cast<int>(half.count()), 1));
        ping_due_ = true; // the first ping goes with the first pass
    }
}

void service_notify::timer(int) {
    ping_due_ = true;
    host_.wake(); // the idle pass that follows pings
}

void service_notify::idle(const std::string& status, bool output_open, std::uint64_t refills) {
    if (status != status_) {
        send_status(status);
    }
    if (interval_.count() == 0) {
        return;
    }
    const auto now = refill_watch::clock::now();
    if (!refill_.moving(output_open, refills, now, interval_)) {
        if (!stalling_) {
            stalling_ = true;
            if (stalled_) {
                stalled_(std::chrono::duration_cast<std::chrono::seconds>(interval_).count());
            }
        }
        return; // no ping: systemd restarts a player whose programme no longer moves
    }
    stalling_ = false;
    if (ping_due_) {
        ping_due_ = false;
        sd_notify(0, "WATCHDOG=1");
    }
}

void service_notify::send_status(const std::string& status) {
    status_ = status;
    sd_notify(0, ("STATUS=" + status).c_str());
}

void service_notify::stopping() {
    ping_timer_.stop();
    sd_notify(0, "STOPPING=1\nSTATUS=stopping");
}

} // namespace qorlum::tool
