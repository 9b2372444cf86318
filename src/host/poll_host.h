// `poll_host`: the core's host services on a plain poll(2) loop, for the programs that run
// without a window and so map no Qt at all.
//
// - Tasks posted from any thread run on the loop's thread in the order posted, never inside
//   another task. A post rings an eventfd only when the loop has not been rung since it last
//   looked, so a burst of posts costs one wake-up.
// - Timers by owner and id, kept on the monotonic clock; the nearest one is the poll timeout.
//   With no timer armed and nothing queued the loop sleeps until an event comes.
// - Idle hooks run once every time the loop has handled what was ready and is about to sleep.
//   A hook returns whether it wants another pass at once; a wake-up asks for one more too.
//   Several wake-ups before the next pass give one pass.
// - `end_on_quit_signals`: SIGTERM, SIGINT and SIGHUP end the loop through its normal exit
//   with status 0: the loop polls the signal pipe (quit_signal_pipe.h) beside its eventfd.
//
// One instance per thread that runs it. A host outlives every device opened on it.
#pragma once

#include "platform/host.h"
#include "quit_signal_pipe.h"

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

class poll_host final : public host {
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
    [[nodiscard]] idle_hook_handle add_idle_hook(idle_hook hook) override;
    void wake() override;
    int run() override;
    void quit(int status) override;

    // Catches the quit signals until the host goes, when their default actions come back.
    // At most one host catches them at a time; false when they could not be caught (they keep
    // their default actions then).
    bool end_on_quit_signals();
    // The quit signal that ended the loop, 0 while none has.
    int quit_signal() const { return signals_ ? signals_->received() : 0; }

    // Idle passes run so far.
    std::uint64_t idle_passes() const { return hooks_.passes(); }
    // Timers armed now, of every owner.
    std::size_t armed_timers() const { return timers_.size(); }

private:
    struct armed {
        clock::duration period;
        clock::time_point due;
    };

    void ring();
    void run_tasks();
    void fire_timers();
    void idle_pass();
    // The poll timeout in milliseconds: -1 with nothing armed, 0 when work is ready.
    int timeout_ms() const;

    int wake_fd_ = -1; // eventfd rung by posts, wake-ups and quit
    std::unique_ptr<quit_signal_pipe> signals_;

    std::mutex mutex_; // guards tasks_ and rung_: posts come from other threads
    std::deque<task> tasks_;
    bool rung_ = false;

    idle_hooks hooks_;
    std::atomic<bool> wake_pending_{false};

    std::map<std::pair<timer_sink*, int>, armed> timers_;

    std::atomic<bool> quitting_{false};
    std::atomic<int> status_{0};
};

} // namespace qorlum
