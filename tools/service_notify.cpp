#include "service_notify.h"

#include "notify_protocol.h"
#include "tool_libraries.h"

#include <algorithm>
#include <climits>

namespace qorlum::tool {

namespace {

constexpr int ping_timer = 1;

} // namespace

service_notify::service_notify(host& h, std::function<void(long long)> stalled,
                               std::function<void(long long)> moving_again)
    : host_(h), stalled_(std::move(stalled)), moving_again_(std::move(moving_again)),
      ping_timer_(h, *this, ping_timer) {}

void service_notify::ready(const std::string& status) {
    status_ = status;
    notify_service("READY=1\nSTATUS=" + status);
    if (const auto usec = service_watchdog()) {
        // The cap equals INT_MAX milliseconds, so the cast of half the interval to int cannot
        // overflow.
        interval_ =
            std::min<std::chrono::microseconds>(*usec, std::chrono::microseconds(INT_MAX * 1000LL));
        const auto half = std::chrono::duration_cast<std::chrono::milliseconds>(interval_ / 2);
        // An interval of 1500 us halves to 0 whole milliseconds; the period is then 1.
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
    const refill_watch::noted seen = refill_.note(output_open, refills, now, interval_);
    if (seen.turned == refill_watch::turn::stalled && stalled_) {
        stalled_(seen.still_seconds);
    }
    if (!seen.moving) {
        return; // no ping: systemd restarts a player whose programme no longer moves
    }
    if (seen.turned == refill_watch::turn::moving_again) {
        // Pinged at once: the last ping is older than half the interval by now.
        ping_due_ = true;
        if (moving_again_) {
            moving_again_(seen.still_seconds);
        }
    }
    if (ping_due_) {
        ping_due_ = false;
        notify_service("WATCHDOG=1");
    }
}

void service_notify::send_status(const std::string& status) {
    status_ = status;
    notify_service("STATUS=" + status);
}

void service_notify::stopping() {
    ping_timer_.stop();
    notify_service("STOPPING=1\nSTATUS=stopping");
}

} // namespace qorlum::tool
