// What `serve` tells systemd through its notify socket (notify_protocol.h): READY=1 once the
// player plays (or retries its output), STATUS= each time the state it shows changes, WATCHDOG=1
// at half the interval the unit asks for (WATCHDOG_USEC), and STOPPING=1 when it ends. Nothing
// is sent without NOTIFY_SOCKET.
//
// The pings come from a timer of the player's own loop, whatever the device does, and are sent
// from the last step of the idle order, so a ping says that the loop and its whole idle order
// run and that the programme's refill moves (refill_watch.h); while the refill is stalled no
// ping goes, and systemd restarts the player once the interval has passed.
#pragma once

#include "refill_watch.h"

#include "platform/host.h"
#include "platform/host_timer.h"
#include "tool_libraries.h"

#include <chrono>
#include <functional>
#include <string>

namespace qorlum::tool {

class service_notify final : public timer_sink {
public:
    // `stalled` is told once each time the refill starts to stall, with the seconds it has not
    // moved, and `moving_again` once when it moves after that (the pings go again), with the
    // seconds it had not moved.
    service_notify(host& h, std::function<void(long long seconds)> stalled,
                   std::function<void(long long seconds)> moving_again);
    service_notify(const service_notify&) = delete;
    service_notify& operator=(const service_notify&) = delete;

    // READY=1 with the first status; the watchdog's timer starts.
    void ready(const std::string& status);
    // The last step of every idle pass: the status when it changed, then the ping when it is
    // due and the output's ring is not stalled.
    void idle(const std::string& status, bool output_open, std::uint64_t refills);
    void stopping();

    void timer(int id) override;

private:
    void send_status(const std::string& status);

    host& host_;
    std::function<void(long long)> stalled_;
    std::function<void(long long)> moving_again_;
    host_timer ping_timer_;
    std::chrono::microseconds interval_{0}; // the unit's WatchdogSec=; zero: no watchdog
    refill_watch refill_;
    std::string status_;
    bool ping_due_ = false;
};

} // namespace qorlum::tool
