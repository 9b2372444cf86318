#include "poll_host.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <poll.h>
#include <sys/eventfd.h>
#include <system_error>
#include <unistd.h>

namespace qorlum {

poll_host::poll_host() : wake_fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (wake_fd_ < 0) {
        throw std::system_error(errno, std::generic_category(), "eventfd");
    }
}

poll_host::~poll_host() {
    ::close(wake_fd_);
}

void poll_host::ring() {
    const std::uint64_t one = 1;
    // Fails only when the counter is full, and then the loop is rung already.
    (void)!::write(wake_fd_, &one, sizeof one);
}

void poll_host::post(task t) {
    bool first = false;
    {
        const std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(t));
        first = !std::exchange(rung_, true);
    }
    if (first) {
        ring();
    }
}

void poll_host::wake() {
    if (!wake_pending_.exchange(true)) {
        ring();
    }
}

void poll_host::quit(int status) {
    note_quit(status);
    ring();
}

void poll_host::set_timer(timer_sink& owner, int id, int period_ms) {
    const clock::duration period = std::chrono::milliseconds(std::max(period_ms, 0));
    timers_[{&owner, id}] = {period, clock::now() + period};
}

void poll_host::kill_timer(timer_sink& owner, int id) {
    timers_.erase({&owner, id});
}

void poll_host::run_tasks() {
    // Only the tasks queued now: one posted while they run waits for the next turn, so a task
    // that posts itself again cannot keep the loop from its timers and idle pass.
    std::size_t count = 0;
    {
        const std::lock_guard lock(mutex_);
        rung_ = false;
        count = tasks_.size();
    }
    for (std::size_t i = 0; i < count && !quitting(); ++i) {
        task t;
        {
            const std::lock_guard lock(mutex_);
            t = std::move(tasks_.front());
            tasks_.pop_front();
        }
        t();
    }
}

void poll_host::fire_timers() {
    const clock::time_point now = clock::now();
    std::vector<std::pair<clock::time_point, std::pair<timer_sink*, int>>> due;
    for (const auto& [key, timer] : timers_) {
        if (timer.due <= now) {
            due.emplace_back(timer.due, key);
        }
    }
    std::sort(due.begin(), due.end());
    for (const auto& [when, key] : due) {
        // A timeout may kill or re-arm any timer, its own too: each is looked up again.
        auto it = timers_.find(key);
        if (it == timers_.end() || it->second.due > now || quitting()) {
            continue;
        }
        armed& timer = it->second;
        timer.due += timer.period;
        if (timer.due <= now) {
            timer.due = now + timer.period; // a late loop skips the periods it missed
        }
        key.first->timer(key.second);
    }
}

int poll_host::timeout_ms() const {
    if (timers_.empty()) {
        return -1;
    }
    clock::time_point next = clock::time_point::max();
    for (const auto& entry : timers_) {
        next = std::min(next, entry.second.due);
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(next - clock::now()).count();
    return static_cast<int>(std::clamp<std::int64_t>(left, 0, INT_MAX));
}

int poll_host::run() {
    // Rung before the loop starts (a post or wake-up made before run) or since the last poll.
    bool rung = true;
    while (true) {
        if (rung) {
            // Taken at the start of the turn: everything it was rung for is handled in this
            // turn, the tasks first and then the idle pass a wake-up asked for.
            std::uint64_t count = 0;
            (void)!::read(wake_fd_, &count, sizeof count);
            wake_pending_.store(false);
        }
        run_tasks();
        if (!quitting()) {
            fire_timers();
        }
        if (!quitting()) {
            idle_pass();
        }
        if (quitting()) {
            break;
        }
        std::array<pollfd, 2> fds{{{wake_fd_, POLLIN, 0}, {signal_fd_, POLLIN, 0}}};
        const nfds_t count = signal_fd_ >= 0 ? 2 : 1;
        if (::poll(fds.data(), count, timeout_ms()) < 0) {
            if (errno == EINTR) {
                rung = false;
                continue; // a signal's byte is in the pipe by now
            }
            throw std::system_error(errno, std::generic_category(), "poll");
        }
        rung = (fds[0].revents & POLLIN) != 0;
        if (count == 2 && (fds[1].revents & POLLIN) != 0) {
            quit_signal_came();
        }
    }
    return end_quit(); // the host may run again
}

} // namespace qorlum
