// The tools' poll loop: tasks posted from other threads run on the loop's thread in order,
// timers fire, re-arm and stay dead once killed, a wake-up gives exactly one more idle pass,
// and a quit signal ends the loop through its normal exit with status 0.
#include "poll_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <thread>
#include <unistd.h>
#include <vector>

namespace qorlum::test {

namespace {

// Ends the loop with status 1 when a test would otherwise hang.
struct watchdog final : timer_sink {
    explicit watchdog(poll_host& h) : host(h) { host.set_timer(*this, 0, 20000); }
    ~watchdog() { host.kill_timer(*this, 0); }
    void timer(int) override { host.quit(1); }
    poll_host& host;
};

// Counts the timeouts of each timer id, and runs `on_timer` after each.
struct counting_sink final : timer_sink {
    void timer(int id) override {
        fired.push_back(id);
        if (on_timer) {
            on_timer(id);
        }
    }
    std::vector<int> fired;
    std::function<void(int)> on_timer;
};

int count(const std::vector<int>& ids, int id) {
    return static_cast<int>(std::count(ids.begin(), ids.end(), id));
}

} // namespace

TEST(poll_host, tasks_posted_from_other_threads_run_on_the_loop_thread_in_order) {
    poll_host host;
    watchdog guard(host);
    constexpr int per_thread = 500;
    std::vector<int> ran[2];
    bool on_loop_thread = true;
    bool nested = false;
    bool running = false;
    const auto loop_thread = std::this_thread::get_id();
    std::vector<std::thread> workers;
    for (int w = 0; w < 2; ++w) {
        workers.emplace_back([&, w] {
            for (int i = 0; i < per_thread; ++i) {
                host.post([&, w, i] {
                    nested = nested || running;
                    running = true;
                    on_loop_thread = on_loop_thread && std::this_thread::get_id() == loop_thread;
                    ran[w].push_back(i);
                    if (ran[0].size() + ran[1].size() == 2 * per_thread) {
                        host.quit(0);
                    }
                    running = false;
                });
            }
        });
    }
    EXPECT_EQ(host.run(), 0);
    for (std::thread& t : workers) {
        t.join();
    }
    EXPECT_TRUE(on_loop_thread);
    EXPECT_FALSE(nested);
    for (const std::vector<int>& each : ran) {
        ASSERT_EQ(each.size(), per_thread);
        for (int i = 0; i < per_thread; ++i) {
            EXPECT_EQ(each[i], i);
        }
    }
}

TEST(poll_host, a_task_posted_by_a_task_runs_after_it_not_inside) {
    poll_host host;
    watchdog guard(host);
    std::vector<int> ran;
    host.post([&] {
        host.post([&] {
            ran.push_back(3);
            host.quit(0);
        });
        ran.push_back(1);
    });
    host.post([&] { ran.push_back(2); });
    EXPECT_EQ(host.run(), 0);
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
}

TEST(poll_host, timers_fire_re_arm_and_stay_dead_once_killed) {
    poll_host host;
    watchdog guard(host);
    counting_sink sink;
    sink.on_timer = [&](int id) {
        if (id == 1 && count(sink.fired, 1) == 3) {
            host.kill_timer(sink, 1); // killed from its own timeout
            host.set_timer(sink, 3, 5);
        }
        if (id == 3 && count(sink.fired, 3) == 2) {
            host.set_timer(sink, 3, 60000); // re-armed: the new period holds
            host.post([&] { host.quit(0); });
        }
    };
    host.set_timer(sink, 1, 5);
    host.set_timer(sink, 2, 10);
    host.kill_timer(sink, 2); // killed before it ever fires
    EXPECT_EQ(host.run(), 0);
    EXPECT_EQ(count(sink.fired, 1), 3);
    EXPECT_EQ(count(sink.fired, 2), 0);
    EXPECT_EQ(count(sink.fired, 3), 2);
    EXPECT_EQ(host.armed_timers(), 2U); // the watchdog and timer 3
    host.kill_timer(sink, 3);
}

TEST(poll_host, wake_ups_give_one_idle_pass_and_a_hook_that_wants_more_gets_it_at_once) {
    struct row {
        const char* name;
        int wakes;      // wake-ups asked for by a task, all before the next pass
        int wants_more; // passes the hook asks for another one
        int passes;     // idle passes before the loop sleeps
    };
    const row rows[] = {
        {"nothing to do", 0, 0, 1},
        {"one wake-up", 1, 0, 2},
        {"three wake-ups", 3, 0, 2},
        {"a hook that wants two more", 0, 2, 3},
        {"wake-ups and a hook that wants more", 3, 1, 2},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        poll_host host;
        watchdog guard(host);
        counting_sink stop;
        stop.on_timer = [&](int) { host.quit(0); };
        int calls = 0;
        host.post([&] {
            for (int i = 0; i < r.wakes; ++i) {
                host.wake();
            }
        });
        // On the last pass expected, a timer ends the loop a while later: any pass more
        // would come at once, before it.
        const poll_host::hook_handle hook = host.add_idle_hook([&] {
            ++calls;
            if (calls == r.passes) {
                host.set_timer(stop, 0, 300);
            }
            return calls <= r.wants_more;
        });
        EXPECT_EQ(host.run(), 0);
        EXPECT_EQ(calls, r.passes);
        EXPECT_EQ(host.idle_passes(), static_cast<std::uint64_t>(r.passes));
        host.kill_timer(stop, 0);
    }
}

TEST(poll_host, a_removed_hook_is_not_called_again) {
    poll_host host;
    watchdog guard(host);
    int calls = 0;
    poll_host::hook_handle gone = host.add_idle_hook([&] { return ++calls > 0; });
    gone.reset();
    host.post([&] { host.quit(0); });
    EXPECT_EQ(host.run(), 0);
    host.post([&] { host.wake(); });
    host.post([&] { host.quit(0); });
    EXPECT_EQ(host.run(), 0);
    EXPECT_EQ(calls, 0);
}

TEST(poll_host, a_quit_signal_ends_the_loop_with_status_zero) {
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(sig);
        int later = 0;
        {
            poll_host host;
            watchdog guard(host);
            ASSERT_TRUE(host.end_on_quit_signals());
            poll_host other;
            EXPECT_FALSE(other.end_on_quit_signals()) << "one host catches them at a time";
            std::thread sender([sig] { ::kill(::getpid(), sig); });
            sender.join();
            EXPECT_EQ(host.run(), 0);
            EXPECT_EQ(host.quit_signal(), sig);
            host.post([&] { ++later; }); // the loop is over: nothing more runs
        }
        EXPECT_EQ(later, 0);
        struct sigaction now {};
        ::sigaction(sig, nullptr, &now);
        EXPECT_EQ(now.sa_handler, SIG_DFL); // the default action is back once the host goes
    }
}

} // namespace qorlum::test
