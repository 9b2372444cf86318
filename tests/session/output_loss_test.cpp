// An output whose device goes away while it plays: the session hears it from the device, says
// so to its listener and in the status, keeps the programme moving, and counts the seconds the
// callers heard nothing, also for an output that does not open; a close on purpose is no
// silence.
#include "session_support.h"

#include "control/control_service.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <ctime>

namespace qorlum::test {

namespace {

// A session on a clock the test moves, in UTC so that test_now is 10:00 of its day.
struct loss_fixture {
    loss_fixture() {
        ::setenv("TZ", "UTC", 1);
        ::tzset();
        f.p.time = [this] { return now; };
        session_listener l;
        l.output_lost = [this] { ++lost; };
        l.output_back = [this] { ++back; };
        l.output_failed = [this] { ++failed; };
        f.session.set_listener(l);
    }

    // Starts the session playing, then its device goes and the session hears of it.
    void start_and_lose() {
        f.session.start();
        f.session.idle();
        f.devices.vanish_output(0, true);
        f.play(1);
    }

    std::int32_t now = test_now;
    session_fixture f;
    int lost = 0;
    int back = 0;
    int failed = 0;
};

TEST(output_loss, a_lost_output_is_told_shown_and_counted_until_it_is_back) {
    loss_fixture t;
    t.f.session.start();
    t.f.session.idle();
    t.f.play(2);
    EXPECT_EQ(t.f.session.silent_seconds_today(), 0);

    t.f.devices.vanish_output(0, true);
    t.f.play(1);
    EXPECT_EQ(t.lost, 1);
    EXPECT_TRUE(t.f.session.output_lost());
    EXPECT_EQ(t.f.session.silent_since(), std::optional<std::int64_t>(test_now));
    control_service control(t.f.session, t.f.host);
    EXPECT_EQ(control.status()["state"], "output lost");
    EXPECT_EQ(control.status()["silent_since"], test_now);

    // The ring goes on moving while nobody hears it, so the programme is where it would be.
    const std::uint64_t refills = t.f.session.output().refills();
    t.now += 12;
    for (int i = 0; i < 30; ++i) {
        t.f.play(1);
    }
    EXPECT_GE(t.f.session.output().refills(), refills + 30);
    EXPECT_EQ(t.f.session.silent_seconds_today(), 12);
    EXPECT_EQ(control.status()["silent_today_seconds"], 12);
    EXPECT_EQ(t.lost, 1); // one notice for the whole loss

    t.f.devices.vanish_output(0, false);
    t.f.play(1);
    EXPECT_EQ(t.back, 1);
    EXPECT_FALSE(t.f.session.output_lost());
    EXPECT_FALSE(t.f.session.silent_since());
    EXPECT_EQ(control.status()["state"], "playing");
    EXPECT_TRUE(control.status()["silent_since"].is_null());
    t.now += 100;
    EXPECT_EQ(t.f.session.silent_seconds_today(), 12); // the count stays, and grows no more

    // A second loss adds to the day's count.
    t.f.devices.vanish_output(0, true);
    t.f.play(1);
    t.now += 5;
    EXPECT_EQ(t.f.session.silent_seconds_today(), 17);
    EXPECT_EQ(t.lost, 2);
    EXPECT_EQ(t.failed, 0);
}

TEST(output_loss, an_output_that_does_not_open_counts_as_silence) {
    loss_fixture t;
    t.f.devices.refuse_output_open(0, true);
    t.f.session.start();
    EXPECT_EQ(t.failed, 1);
    EXPECT_EQ(t.f.session.silent_since(), std::optional<std::int64_t>(test_now));
    t.now += 7;
    t.f.devices.refuse_output_open(0, false);
    t.f.host.advance_ms(output_retry_ms);
    ASSERT_TRUE(t.f.session.output().is_open());
    EXPECT_EQ(t.back, 1);
    t.now += 60;
    EXPECT_EQ(t.f.session.silent_seconds_today(), 7);
}

TEST(output_loss, a_close_on_purpose_ends_the_loss_and_a_stale_notice_changes_nothing) {
    loss_fixture t;
    t.start_and_lose();
    ASSERT_TRUE(t.f.session.output_lost());
    t.now += 3;
    t.f.session.set_output_device(-1); // the user chose no device: nobody is to hear it
    EXPECT_FALSE(t.f.session.output_lost());
    EXPECT_FALSE(t.f.session.silent_since());
    t.now += 50;
    EXPECT_EQ(t.f.session.silent_seconds_today(), 3);

    // The old device's return reaches nobody: it was closed.
    t.f.devices.vanish_output(0, false);
    t.f.host.run_pending();
    EXPECT_EQ(t.back, 0);
}

TEST(output_loss, the_count_starts_again_at_local_midnight) {
    loss_fixture t;
    t.start_and_lose();
    t.now += 14 * 3600 - 10; // 23:59:50
    EXPECT_EQ(t.f.session.silent_seconds_today(), 14 * 3600 - 10);
    t.now += 25; // 00:00:15 of the next day, the output still lost
    EXPECT_EQ(t.f.session.silent_seconds_today(), 15);
}

} // namespace

} // namespace qorlum::test
