/*
 * Runs posted tasks, idle hooks and timers on the caller's thread, with no waiting. Tasks pass
 * through a locked queue, while timers move only when the caller advances the clock, so run never
 * fires one by itself.
 */
#include "platform/queue_host.h"

namespace qorlum {

void queue_host::post(task t) {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(t));
}

bool queue_host::run_one() {
    task t;
    {
        std::lock_guard lock(mutex_);
        if (tasks_.empty()) {
            return false;
        }
        t = std::move(tasks_.front());
        tasks_.pop_front();
    }
    // Runs after the lock is released, since a task that posts takes the same mutex.
    t();
    return true;
}

std::size_t queue_host::run_pending() {
    std::size_t n = 0;
    while (run_one()) {
        ++n;
    }
    return n;
}

idle_hook_handle queue_host::add_idle_hook(idle_hook hook) {
    return hooks_.add(std::move(hook));
}

void queue_host::quit(int status) {
    if (!quitting_.exchange(true)) {
        status_.store(status);
    }
}

int queue_host::run() {
    while (!quitting_) {
        run_pending();
        // Checking pending after the pass catches tasks the hooks posted, even if no hook wants
        // another pass.
        if (quitting_ || (!run_idle_pass() && pending() == 0)) {
            break;
        }
    }
    quitting_ = false; // the host may run again
    return status_.exchange(0);
}

std::size_t queue_host::pending() const {
    std::lock_guard lock(mutex_);
    return tasks_.size();
}

void queue_host::set_timer(timer_sink& owner, int id, int period_ms) {
    // A period of at least 1 keeps advance_ms finite, as each firing must move the due time on.
    const std::int64_t period = period_ms > 0 ? period_ms : 1;
    timers_[{&owner, id}] = {period, now_ms_ + period};
}

void queue_host::kill_timer(timer_sink& owner, int id) {
    timers_.erase({&owner, id});
}

void queue_host::advance_ms(std::int64_t ms) {
    const std::int64_t end = now_ms_ + ms;
    for (;;) {
        auto next = timers_.end();
        for (auto it = timers_.begin(); it != timers_.end(); ++it) {
            if (it->second.due <= end &&
                (next == timers_.end() || it->second.due < next->second.due)) {
                next = it;
            }
        }
        if (next == timers_.end()) {
            break;
        }
        now_ms_ = next->second.due;
        // Rescheduled from the due time: a 10 ms timer advanced by 25 from 0 fires at 10 and 20,
        // then is due at 30.
        next->second.due += next->second.period;
        auto [owner, id] = next->first;
        owner->timer(id); // may kill or re-arm timers, so `next` is not used after this
    }
    now_ms_ = end;
}

} // namespace qorlum
