// Whether the programme still moves, for the service's watchdog: while the output is open its
// ring is refilled every 0.37 s (a buffer played, or handed back at that pace while the device
// is gone); a ring that has not moved for longer than the watchdog's interval is stalled (the
// device hangs, or nothing refills it) and the watchdog is not pinged, so systemd restarts the
// player. An output that is not open (one that does not open and is retried, none chosen) has
// no ring to watch: it is not stalled. The log hears of the turns only: once when the programme
// starts to stall, and once when it moves again, each with the seconds it had not moved.
#pragma once
#include "tool_libraries.h"

#include <chrono>
#include <cstdint>

namespace qorlum::tool {

class refill_watch {
public:
    using clock = std::chrono::steady_clock;

    // Notes the output at `now` (open or not, and its refill count); true while it is not
    // stalled for longer than `limit`.
    bool moving(bool open, std::uint64_t refills, clock::time_point now, clock::duration limit) {
        if (!open || !was_open_ || refills != refills_) {
            moved_ = now; // an output that has just opened starts its count afresh
        }
        was_open_ = open;
        refills_ = refills;
        return now - moved_ <= limit;
    }

    enum class turn { none, stalled, moving_again };
    struct noted {
        bool moving;
        turn turned;
        long long still_seconds; // for a turn: how long the ring had not moved, rounded down
    };

    // moving(), and whether this look is a turn.
    noted note(bool open, std::uint64_t refills, clock::time_point now, clock::duration limit) {
        const clock::time_point last_move = moved_;
        const bool now_moving = moving(open, refills, now, limit);
        if (now_moving == !stalling_) {
            return {now_moving, turn::none, 0};
        }
        stalling_ = !now_moving;
        const clock::duration still = now - (stalling_ ? moved_ : last_move);
        return {now_moving, stalling_ ? turn::stalled : turn::moving_again,
                std::chrono::duration_cast<std::chrono::seconds>(still).count()};
    }

private:
    bool stalling_ = false;
    bool was_open_ = false;
    std::uint64_t refills_ = 0;
    clock::time_point moved_{};
};

} // namespace qorlum::tool
