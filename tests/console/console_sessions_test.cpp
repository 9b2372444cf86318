// The console's sessions on a clock the test moves: 12 hours without a request end one, a request
// in between keeps it; failed logins spend a budget of five that comes back one per 12 seconds.
#include "console_sessions.h"

#include <gtest/gtest.h>

namespace qorlum::console {
namespace {

using namespace std::chrono_literals;

struct moved_clock {
    console_sessions::clock::time_point t{};
    void attach(console_sessions& s) {
        s.set_now([this] { return t; });
    }
};

TEST(console_sessions, end_after_twelve_idle_hours_and_at_logout) {
    console_sessions s;
    moved_clock clock;
    clock.attach(s);
    const auto [kept, kept_info] = s.open();
    const auto [idle, idle_info] = s.open();
    const auto [closed, closed_info] = s.open();
    EXPECT_NE(kept, idle);
    EXPECT_NE(kept_info.csrf, idle_info.csrf);
    EXPECT_EQ(kept.size(), 64u);
    s.close(closed);
    EXPECT_FALSE(s.touch(closed));
    clock.t += 11h + 59min;
    ASSERT_TRUE(s.touch(kept));
    EXPECT_EQ(s.touch(kept)->csrf, kept_info.csrf);
    clock.t += 2min; // idle: 12 h 1 min; kept: 2 min
    EXPECT_FALSE(s.touch(idle));
    EXPECT_TRUE(s.touch(kept));
    clock.t += 12h + 1s;
    EXPECT_FALSE(s.touch(kept));
    EXPECT_FALSE(s.touch("not a session"));
}

TEST(console_sessions, failed_logins_wait_once_the_burst_is_spent) {
    console_sessions s;
    moved_clock clock;
    clock.attach(s);
    for (int i = 0; i < 5; ++i) {
        EXPECT_FALSE(s.login_wait()) << "attempt " << i;
        s.login_failed();
    }
    ASSERT_TRUE(s.login_wait());
    EXPECT_EQ(*s.login_wait(), 12);
    clock.t += 5s;
    EXPECT_EQ(*s.login_wait(), 7);
    clock.t += 7s;
    EXPECT_FALSE(s.login_wait());
    s.login_failed();
    EXPECT_TRUE(s.login_wait());
    // A right password spends nothing: the budget fills back to five, no more.
    clock.t += 1h;
    for (int i = 0; i < 5; ++i) {
        EXPECT_FALSE(s.login_wait());
        s.login_failed();
    }
    EXPECT_TRUE(s.login_wait());
}

} // namespace
} // namespace qorlum::console
