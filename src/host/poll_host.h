// `poll_host`: the core's host services on a plain poll(2) loop, for the programs that run
// without a window and so map no Qt at all.
//
// - Tasks posted from any thread run on the loop's thread in the order posted, never inside
//   another task. A post rings an eventfd only when the loop has not been rung since it last
//   looked, so a burst of posts costs one wake-up.
// - Timers by owner and id, kept on the monotonic clock; the nearest one is the poll timeout.
//   With no timer armed and nothing queued the loop sleeps until an event comes.
// - Idle hooks (loop_host.h) run once every time the loop has handled what was ready and is
//   about to sleep. A wake-up asks for one more pass; several before the next pass give one.
// - `end_on_quit_signals` (loop_host.h): the loop polls the signal pipe beside its eventfd.
//
// One instance per thread that runs it. A host outlives every device opened on it.
#pragma once

#include "loop_host.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace qorlum {

class poll_host final : public loop_host {
public:
    using clock = std::chrono::steady_clock;
    using hook_handle = idle_hook_handle;

    // Throws std::system_error when the kernel gives no eventfd.
    poll_host();
    ~poll_host() override;
    poll_host(const poll_host&) = delete;
    poll_host& operator=(const poll_host&) = delete;

    void post(task t) override;
    void set_timer(timer_sink& owner, int id, int period_ms) override;
    void kill_timer(timer_sink& owner, int id) override;
    void wake() override;
    // Turns until `quit`: the tasks queued, the timers due, the idle pass, then poll(2).
    int run() override;
    void quit(int status) override;

    // Timers armed now, of every owner.
    std::size_t armed_timers() const { return timers_.size(); }

private:
    struct armed {
        clock::duration period;
        clock::time_point due;
    };

    void watch_quit_signals(int fd) override { signal_fd_ = fd; }
    void ring();
    void run_tasks();
    void fire_timers();
    // The poll timeout in milliseconds: -1 with nothing armed, 0 when work is ready.
    int timeout_ms() const;

    int wake_fd_ = -1;   // eventfd rung by posts, wake-ups and quit
    int signal_fd_ = -1; // the quit signal pipe, once the signals are caught

    std::mutex mutex_; // guards tasks_ and rung_: posts come from other threads
    std::deque<task> tasks_;
    bool rung_ = false;

    std::atomic<bool> wake_pending_{false};

    std::map<std::pair<timer_sink*, int>, armed> timers_;
};

} // namespace qorlum
