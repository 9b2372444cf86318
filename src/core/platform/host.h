// The host: the event loop of the user-interface thread, as the core and the sound back ends
// see it. Every front end runs the player on one: Qt's loop for the windows (event_host), a
// poll(2) loop for the headless player (poll_host), a queue the test drives (queue_host).
//
// Everything the system decides runs on that one thread. Other threads (a sound device's
// worker) reach it only through `post`, which queues a task to run there, after every task
// posted before it, and through `quit`. Timers, idle hooks and the self-posted wake-up are the
// event loop's own services, used from the user-interface thread only.
//
// The idle pass: when the loop has handled what was ready and would wait, it runs its idle
// hooks, in the order they were added (inside a modal dialog's loop too, on Qt's). A hook is
// cheap and returns whether it wants another pass at once; only then does the loop wake itself
// again, so a host with nothing to do sleeps until the next event and never spins.
//
// A host outlives every device opened on it: a device's worker posts until the device closes.
#pragma once

#include "platform/idle_hooks.h"

#include <functional>

namespace qorlum {

// Receives the timers armed for it. An owner kills its timers before it goes away.
class timer_sink {
public:
    virtual void timer(int id) = 0;

protected:
    ~timer_sink() = default;
};

class host {
public:
    using task = std::function<void()>;
    using idle_hook = idle_hooks::hook;

    virtual ~host() = default;

    // Queues `t` to run on the user-interface thread; callable from any thread. Tasks run in
    // the order they were posted, never inside another task.
    virtual void post(task t) = 0;

    // Arms timer `id` of `owner` to fire every `period_ms` until killed; arming it again
    // restarts it with the new period. User-interface thread only.
    virtual void set_timer(timer_sink& owner, int id, int period_ms) = 0;
    virtual void kill_timer(timer_sink& owner, int id) = 0;

    // Adds a hook run on every idle pass, after those added before it, for as long as the
    // handle lives.
    [[nodiscard]] virtual idle_hook_handle add_idle_hook(idle_hook hook) = 0;

    // Makes the event loop turn once more and come back to its idle pass, as a message a
    // window posts to itself does. Several wake-ups before the next pass give one pass.
    virtual void wake() = 0;

    // Runs the loop until `quit`; the status it was given.
    virtual int run() = 0;
    // Ends `run` (and every loop running inside it, a modal dialog's too) with `status` once the
    // task or hook running now returns; callable from any thread. The first status asked for is
    // the one kept. Asked before `run`, the run that follows ends at once.
    virtual void quit(int status) = 0;
};

} // namespace qorlum
