// The host: what the user-interface thread's event loop offers the core and the sound back ends.
//
// Everything the system decides runs on that one thread. Other threads (a sound device's
// worker) reach it only through `post`, which queues a task to run there, after every task
// posted before it. Timers and the self-posted wake-up are the event loop's own services,
// used from the user-interface thread only.
//
// A host outlives every device opened on it: a device's worker posts until the device closes.
#pragma once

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

    virtual ~host() = default;

    // Queues `t` to run on the user-interface thread; callable from any thread. Tasks run in
    // the order they were posted, never inside another task.
    virtual void post(task t) = 0;

    // Arms timer `id` of `owner` to fire every `period_ms` until killed; arming it again
    // restarts it with the new period. User-interface thread only.
    virtual void set_timer(timer_sink& owner, int id, int period_ms) = 0;
    virtual void kill_timer(timer_sink& owner, int id) = 0;

    // Makes the event loop turn once more and come back to its idle pass, as a message a
    // window posts to itself does. Several wake-ups before the next pass give one pass.
    virtual void wake() = 0;
};

} // namespace qorlum
