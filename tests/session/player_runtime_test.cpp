// The player as every front end runs it: its idle order is the session's refill and save, then
// the control service, then the front end's own step, so a change a tool asks for is answered
// in the very pass that saves it and the front end shows what that pass did.
#include "temp_dir.h"
#include "virtual_device.h"

#include "control/control_client.h"
#include "platform/queue_host.h"
#include "runtime/player_runtime.h"
#include "state/state_file.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <future>
#include <vector>

namespace qorlum::test {

namespace {

constexpr std::int32_t test_now = 1'700'042'400; // a Wednesday, 10:00 UTC

struct runtime_fixture {
    temp_dir dir;
    queue_host host;
    virtual_devices devices{host};
    player_runtime player{host, devices, dir.path(), [] { return test_now; }};
};

// Runs the queued tasks (the socket's lines reach the player as tasks) until `done` holds.
template <class F> bool run_tasks_until(queue_host& host, F done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        if (host.run_pending() == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    return true;
}

} // namespace

TEST(player_runtime, the_front_step_comes_last_and_sees_the_save_of_its_own_pass) {
    runtime_fixture f;
    std::vector<bool> dirty_seen;
    const session_start started = f.player.start(std::nullopt, [&] {
        dirty_seen.push_back(f.player.session().dirty());
        return false;
    });
    ASSERT_TRUE(started.started()) << started.refusal;
    f.player.session().set_level(40);
    ASSERT_TRUE(f.player.session().dirty());
    EXPECT_FALSE(f.host.run_idle_pass()); // nothing wants another pass
    EXPECT_EQ(dirty_seen, std::vector<bool>{false});
    program saved(f.dir.path());
    load_state(saved);
    EXPECT_EQ(saved.settings.on_hold_level, 40);
}

TEST(player_runtime, a_change_over_the_socket_is_answered_in_the_pass_that_saves_it) {
    runtime_fixture f;
    ASSERT_TRUE(f.player.start().started());
    ASSERT_FALSE(f.player.listen());
    auto client = control_client::connect(f.dir.path());
    ASSERT_TRUE(client);
    const nlohmann::json request = {
        {"command", "settings"}, {"args", {f.dir.path().string(), "--level", "40"}}, {"cwd", "/"}};
    ASSERT_TRUE(client->send(request.dump()));
    auto answer = std::async(std::launch::async, [&] { return client->receive(); });
    // The request is handled as a task: its change marks the state, its answer waits for the save.
    ASSERT_TRUE(run_tasks_until(f.host, [&] { return f.player.session().dirty(); }));
    f.host.run_idle_pass(); // one pass: the session saves, then the control service answers
    const bool answered_in_that_pass =
        answer.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    EXPECT_TRUE(answered_in_that_pass);
    while (answer.wait_for(std::chrono::milliseconds(2)) != std::future_status::ready) {
        f.host.run_pending(); // a wrong order answers only on a later pass: let it end
        f.host.run_idle_pass();
    }
    const auto line = answer.get();
    ASSERT_TRUE(line);
    const auto a = nlohmann::json::parse(*line, nullptr, false);
    EXPECT_EQ(a.value("ok", false), true) << *line;
    EXPECT_EQ(a.value("level", -1), 40) << *line;
    EXPECT_FALSE(f.player.session().dirty());
}

TEST(player_runtime, a_player_refused_by_another_writer_runs_no_idle_step) {
    runtime_fixture f;
    ASSERT_TRUE(f.player.start().started());
    virtual_devices other_devices{f.host};
    player_runtime second{f.host, other_devices, f.dir.path(), [] { return test_now; }};
    int front_steps = 0;
    const session_start refused = second.start(std::nullopt, [&] {
        ++front_steps;
        return false;
    });
    EXPECT_FALSE(refused.started());
    EXPECT_FALSE(refused.refusal.empty());
    f.host.run_idle_pass();
    EXPECT_EQ(front_steps, 0);
}

TEST(player_runtime, its_run_is_the_hosts_loop_and_ends_with_the_status_quit_gave) {
    runtime_fixture f;
    int front_steps = 0;
    ASSERT_TRUE(f.player
                    .start(std::nullopt,
                           [&] {
                               ++front_steps;
                               return false;
                           })
                    .started());
    f.host.post([&] { f.host.quit(7); });
    EXPECT_EQ(f.player.run(), 7);
    EXPECT_EQ(front_steps, 0);    // the quit came before the loop's first idle pass
    EXPECT_EQ(f.player.run(), 0); // again: one idle pass, then nothing is left to do
    EXPECT_EQ(front_steps, 1);
}

} // namespace qorlum::test
