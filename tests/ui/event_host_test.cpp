// The event host on Qt's loop: posted tasks from other threads, idle passes that sleep when
// there is nothing to do and come again when a hook asks, idle passes inside a modal dialog,
// timers by owner and id, a run that a quit ends (from inside a modal dialog too) with the
// first status asked for, and the quit signals ending it through the same exit.
#include "event_host.h"

#include "platform/host_timer.h"

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <thread>
#include <unistd.h>
#include <vector>

namespace qorlum::test {

namespace {

// The widget tests make one application for the whole program; alone, this file makes its own.
void ensure_application() {
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char name[] = "qorlum_ui_tests";
        static char* argv[] = {name, nullptr};
        qputenv("QT_QPA_PLATFORM", "offscreen");
        new QApplication(argc, argv); // lives as long as the test program
    }
}

// Runs a loop until `quit` is called on it or `limit_ms` passes; true when it was quit.
struct bounded_loop {
    explicit bounded_loop(int limit_ms = 20000) {
        QTimer::singleShot(limit_ms, &loop, [this] { loop.exit(1); });
    }
    bool run() { return loop.exec() == 0; }
    void quit() { loop.exit(0); }
    QEventLoop loop;
};

TEST(event_host, tasks_posted_from_another_thread_run_on_the_ui_thread_in_order) {
    ensure_application();
    event_host host;
    bounded_loop loop;
    std::vector<int> ran;
    bool all_on_ui_thread = true;
    QThread* ui = QThread::currentThread();
    std::thread worker([&] {
        for (int i = 0; i < 200; ++i) {
            host.post([&, i] {
                ran.push_back(i);
                all_on_ui_thread = all_on_ui_thread && QThread::currentThread() == ui;
                if (ran.size() == 200) {
                    loop.quit();
                }
            });
        }
    });
    EXPECT_TRUE(loop.run());
    worker.join();
    std::vector<int> expected(200);
    for (int i = 0; i < 200; ++i) {
        expected[static_cast<std::size_t>(i)] = i;
    }
    EXPECT_EQ(ran, expected);
    EXPECT_TRUE(all_on_ui_thread);
}

TEST(event_host, a_hook_that_wants_nothing_lets_the_loop_sleep) {
    ensure_application();
    event_host host;
    int passes = 0;
    const auto hook = host.add_idle_hook([&] {
        ++passes;
        return false;
    });
    bounded_loop loop(500);
    EXPECT_FALSE(loop.run());
    EXPECT_GE(passes, 1);
    // A loop that spun would pass here hundreds of thousands of times in half a second.
    EXPECT_LT(passes, 50);
}

TEST(event_host, a_hook_that_wants_more_gets_another_pass_without_any_other_event) {
    ensure_application();
    event_host host;
    bounded_loop loop;
    int passes = 0;
    idle_hook_handle id = host.add_idle_hook([&] {
        if (++passes == 20) {
            loop.quit();
        }
        return passes < 20;
    });
    EXPECT_TRUE(loop.run());
    EXPECT_EQ(passes, 20);
    id.reset();
}

TEST(event_host, idle_passes_go_on_inside_a_modal_dialog) {
    ensure_application();
    event_host host;
    QDialog dialog;
    int inside = 0;
    const auto hook = host.add_idle_hook([&] {
        if (dialog.isVisible() && ++inside == 3) {
            dialog.done(QDialog::Accepted);
        }
        return false;
    });
    // Passes come from events: a timer keeps the modal loop turning as user input would.
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [] {});
    tick.start(10);
    QTimer::singleShot(20000, &dialog, [&] { dialog.done(QDialog::Rejected); });
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_EQ(inside, 3);
}

struct timer_owner : timer_sink {
    explicit timer_owner(host& h) : h(h) {}
    void timer(int id) override {
        fires.push_back(id);
        if (id == 1 && ++ones == 3) {
            h.kill_timer(*this, 1);
        }
        if (id == 2 && ++twos == 8) {
            h.kill_timer(*this, 2);
            done();
        }
    }
    host& h;
    std::vector<int> fires;
    int ones = 0;
    int twos = 0;
    std::function<void()> done;
};

TEST(event_host, timers_fire_by_owner_and_id_until_killed) {
    ensure_application();
    event_host host;
    bounded_loop loop;
    timer_owner a(host);
    timer_owner b(host);
    a.done = [] {};
    b.done = [&] { loop.quit(); };
    host.set_timer(a, 1, 5);
    host.set_timer(b, 2, 5);
    host.set_timer(b, 2, 10); // arming again restarts it, it does not add a second timer
    EXPECT_TRUE(loop.run());
    EXPECT_EQ(a.ones, 3) << "a killed timer stops, even from inside its own handler";
    EXPECT_EQ(b.twos, 8);
    EXPECT_EQ(b.ones, 0) << "the same id of another owner is another timer";
    host.kill_timer(a, 7); // killing what was never armed does nothing
}

// Kills its timer from inside its own timeout each time, arming it again the first time.
struct rearming_owner : timer_sink {
    explicit rearming_owner(host& h) : h(h) {}
    void timer(int id) override {
        ++fires;
        h.kill_timer(*this, id);
        if (fires == 1) {
            h.set_timer(*this, id, 5);
        } else {
            done();
        }
    }
    host& h;
    int fires = 0;
    std::function<void()> done;
};

int live_timers(const event_host& host) {
    // Deletions the host deferred until the loop was back are carried out first.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return static_cast<int>(host.findChildren<QTimer*>().size());
}

TEST(event_host, a_timer_killed_from_its_own_timeout_is_gone_and_one_armed_again_fires) {
    ensure_application();
    event_host host;
    bounded_loop loop;
    rearming_owner owner(host);
    owner.done = [&] { loop.quit(); };
    host.set_timer(owner, 4, 5);
    EXPECT_EQ(host.armed_timers(), 1u);
    EXPECT_TRUE(loop.run());
    EXPECT_EQ(owner.fires, 2) << "the timer armed again from its own timeout fires";
    EXPECT_EQ(host.armed_timers(), 0u);
    EXPECT_EQ(live_timers(host), 0) << "a killed timer's QTimer is deleted, not kept stopped";
}

TEST(event_host, a_host_timer_handle_removes_its_timer_when_it_goes) {
    ensure_application();
    event_host host;
    rearming_owner owner(host);
    {
        host_timer t(host, owner, 9);
        t.start(60000);
        host_timer other(host, owner, 10);
        other.start(60000);
        EXPECT_EQ(host.armed_timers(), 2u);
        other.stop();
        EXPECT_EQ(host.armed_timers(), 1u);
    }
    EXPECT_EQ(host.armed_timers(), 0u);
    EXPECT_EQ(live_timers(host), 0);
}

TEST(event_host, a_quit_asked_before_the_run_ends_it_at_once_with_the_first_status) {
    ensure_application();
    event_host host;
    QObject limit; // ends a run that would hang; gone with the test, so no later loop hears it
    QTimer::singleShot(20000, &limit, [] { QCoreApplication::exit(99); });
    host.quit(5);
    host.quit(6); // the first status asked for is the one kept
    EXPECT_EQ(host.run(), 5);
    // The host may run again, and a quit from another thread ends that run too.
    std::thread other([&] { host.quit(3); });
    other.join();
    EXPECT_EQ(host.run(), 3);
}

TEST(event_host, a_quit_ends_the_run_from_inside_a_modal_dialog) {
    ensure_application();
    event_host host;
    QDialog dialog;
    bool dialog_returned = false;
    QObject limit; // ends a run that would hang; gone with the test, so no later loop hears it
    QTimer::singleShot(20000, &limit, [] { QCoreApplication::exit(99); });
    host.post([&] {
        const auto hook = host.add_idle_hook([&] {
            if (dialog.isVisible()) {
                host.quit(4);
            }
            return false;
        });
        dialog.exec();
        dialog_returned = true;
    });
    EXPECT_EQ(host.run(), 4);
    EXPECT_TRUE(dialog_returned);
}

// A quit while a modal loop runs ahead of the run (the first run's load dialog, before the
// main loop) ends that loop, and the run that follows at once: the exit the modal loop took
// does not leave the run to wait for ever.
TEST(event_host, a_quit_inside_a_modal_loop_before_the_run_ends_the_run_too) {
    ensure_application();
    event_host host;
    QObject limit; // ends a run that would hang; gone with the test, so no later loop hears it
    QTimer::singleShot(20000, &limit, [] { QCoreApplication::exit(99); });
    QDialog dialog;
    QTimer::singleShot(0, &dialog, [&] { host.quit(7); });
    dialog.exec();
    EXPECT_EQ(host.run(), 7);
    // A run after it is not ended by anything left over from that quit.
    QTimer::singleShot(50, &limit, [&] { host.quit(8); });
    EXPECT_EQ(host.run(), 8);
}

TEST(event_host, a_quit_signal_ends_the_run_with_status_zero) {
    ensure_application();
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(sig);
        {
            event_host host;
            ASSERT_TRUE(host.end_on_quit_signals());
            event_host other;
            EXPECT_FALSE(other.end_on_quit_signals()) << "one host catches them at a time";
            QObject
                limit; // ends a run that would hang; gone with the test, so no later loop hears it
            QTimer::singleShot(20000, &limit, [] { QCoreApplication::exit(99); });
            std::thread sender([sig] { ::kill(::getpid(), sig); });
            sender.join();
            EXPECT_EQ(host.run(), 0);
            EXPECT_EQ(host.quit_signal(), sig);
        }
        struct sigaction now {};
        ::sigaction(sig, nullptr, &now);
        EXPECT_EQ(now.sa_handler, SIG_DFL); // the default action is back once the host goes
    }
}

} // namespace

} // namespace qorlum::test
