// The queue host the core's tests drive: its run turns (the queued tasks, then an idle pass)
// until a quit or until nothing is left to do, its idle hooks run in the order added for as long
// as their handles live, and the first quit status is the one its run returns.
#include "platform/queue_host.h"

#include <gtest/gtest.h>

#include <vector>

namespace qorlum::test {

TEST(queue_host, run_turns_until_nothing_is_left_to_do) {
    queue_host host;
    std::vector<int> ran;
    int passes_wanted = 3;
    const idle_hook_handle first = host.add_idle_hook([&] {
        ran.push_back(1);
        return --passes_wanted > 0; // another pass at once, twice
    });
    const idle_hook_handle second = host.add_idle_hook([&] {
        ran.push_back(2);
        return false;
    });
    host.post([&] { ran.push_back(0); });
    EXPECT_EQ(host.run(), 0);
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 2, 1, 2, 1, 2}));
    EXPECT_EQ(host.idle_passes(), 3u);
}

TEST(queue_host, a_quit_ends_the_run_with_the_first_status_and_a_gone_hook_is_not_called) {
    queue_host host;
    int calls = 0;
    idle_hook_handle hook = host.add_idle_hook([&] { return ++calls < 100; });
    host.post([&] {
        host.quit(3);
        host.quit(4);
    });
    EXPECT_EQ(host.run(), 3);
    EXPECT_EQ(calls, 0); // the quit came before the first idle pass
    hook.reset();
    EXPECT_EQ(host.run(), 0);
    EXPECT_EQ(calls, 0);
}

} // namespace qorlum::test
