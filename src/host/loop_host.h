// `loop_host`: what the two real event loops (event_host on Qt's, poll_host on poll(2)) keep the
// same way, so each of them holds only its own loop, tasks and timers:
//
// - the idle hooks (platform/idle_hooks.h) and the idle pass, which wakes the loop again only
//   when a hook wants another pass;
// - the quit bookkeeping: the first status asked for is the one `run` returns;
// - the quit signals: `end_on_quit_signals` catches SIGTERM, SIGINT and SIGHUP on the one signal
//   pipe (quit_signal_pipe.h), whose read end the loop watches in its own way; a signal that
//   comes quits with status 0.
#pragma once

#include "platform/host.h"
#include "quit_signal_pipe.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace qorlum {

class loop_host : public host {
public:
    [[nodiscard]] idle_hook_handle add_idle_hook(idle_hook hook) final;

    // Catches the quit signals until the host goes, when their default actions come back.
    // At most one host catches them at a time; false when they could not be caught (they keep
    // their default actions then).
    bool end_on_quit_signals();
    // The quit signal that ended the loop, 0 while none has.
    int quit_signal() const { return signals_ ? signals_->received() : 0; }

    // Idle passes run so far.
    std::uint64_t idle_passes() const { return hooks_.passes(); }

protected:
    loop_host() = default;
    ~loop_host() override;

    // Runs the idle hooks once and wakes the loop when one wants another pass.
    void idle_pass();
    // Notes a quit; false when one was asked for already, whose status stays.
    bool note_quit(int status);
    bool quitting() const { return quitting_; }
    // The status the quit asked for, while one is asked.
    int quit_status() const { return status_.load(); }
    // The run has ended: the status it was asked to end with, and the host may run again.
    int end_quit();
    // The loop's part of `end_on_quit_signals`: watch `fd` and call `quit_signal_came` when it is
    // readable.
    virtual void watch_quit_signals(int fd) = 0;
    void quit_signal_came();

private:
    idle_hooks hooks_;
    std::unique_ptr<quit_signal_pipe> signals_;
    std::atomic<bool> quitting_{false};
    std::atomic<int> status_{0};
};

} // namespace qorlum
