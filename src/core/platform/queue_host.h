// A host without an event loop: tasks wait in a queue until the owner runs them, timers run on
// a millisecond clock the owner advances, and idle passes run when the owner asks for one. For
// the tests and for tools that drive the core step by step; deterministic, so a test decides
// exactly when notices arrive.
//
// It cannot wait: `run` turns (the queued tasks, then an idle pass) until `quit` is asked, or
// until a turn finds no task queued and no hook wanting another pass, as a real loop would
// then sleep; it returns the status `quit` gave, 0 when it ran out of work.
#pragma once

#include "platform/host.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <utility>

namespace qorlum {

class queue_host final : public host {
public:
    void post(task t) override;
    void set_timer(timer_sink& owner, int id, int period_ms) override;
    void kill_timer(timer_sink& owner, int id) override;
    [[nodiscard]] idle_hook_handle add_idle_hook(idle_hook hook) override;
    void wake() override {} // the owner runs the next step itself
    int run() override;
    void quit(int status) override;

    // One idle pass: every hook once; whether any wants another pass.
    bool run_idle_pass() { return hooks_.run_pass(); }
    std::uint64_t idle_passes() const { return hooks_.passes(); }

    // Runs the tasks queued now, in order, and any they post; returns how many ran.
    std::size_t run_pending();
    // Runs at most one task; false when none was queued.
    bool run_one();
    std::size_t pending() const;

    // Moves the timer clock on by `ms`, firing every timer whose time comes, in time order.
    void advance_ms(std::int64_t ms);

private:
    struct armed {
        std::int64_t period;
        std::int64_t due;
    };
    mutable std::mutex mutex_; // guards tasks_: posts may come from back end threads
    std::deque<task> tasks_;
    std::map<std::pair<timer_sink*, int>, armed> timers_;
    std::int64_t now_ms_ = 0;
    idle_hooks hooks_;
    std::atomic<bool> quitting_{false};
    std::atomic<int> status_{0};
};

} // namespace qorlum
