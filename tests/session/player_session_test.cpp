// A player session with no window at all, on virtual devices and a host whose clock the test
// moves: the programme it plays is compared sample for sample with the same installation
// rendered directly, through a refused open and its retry, a change of level, a change of
// device (also to one that will not open), a borrowed device, saves that fail before they
// succeed, and a device list that changed between two runs.
#include "session_support.h"

#include "dialogs/settings_rules.h"
#include "library/raw_file.h"
#include "model/program.h"
#include "platform/queue_host.h"
#include "platform/software_volume.h"
#include "playback/sequencer.h"
#include "session/player_session.h"
#include "state/state_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace qorlum::test {

namespace {

std::vector<std::int16_t> slice(const std::vector<std::int16_t>& v, std::int64_t from,
                                std::int64_t to) {
    return {v.begin() + from, v.begin() + to};
}

std::vector<std::int16_t> at_level(std::vector<std::int16_t> samples, std::uint8_t level) {
    apply_volume(reinterpret_cast<const std::uint8_t*>(samples.data()),
                 reinterpret_cast<std::uint8_t*>(samples.data()), samples.size() * 2, 16,
                 mono_volume(output_volume(level)));
    return samples;
}

TEST(player_session, a_refused_open_is_retried_until_the_device_comes_back) {
    session_fixture f;
    int failed = 0;
    int back = 0;
    session_listener listener;
    listener.output_failed = [&] { ++failed; };
    listener.output_back = [&] { ++back; };
    f.session.set_listener(listener);

    f.devices.refuse_output_open(0, true);
    f.session.start();
    EXPECT_FALSE(f.session.output().is_open());
    EXPECT_EQ(failed, 1);
    f.host.advance_ms(output_retry_ms); // still refused: armed again
    EXPECT_FALSE(f.session.output().is_open());
    f.devices.refuse_output_open(0, false);
    f.host.advance_ms(output_retry_ms - 1);
    EXPECT_FALSE(f.session.output().is_open());
    f.host.advance_ms(1);
    ASSERT_TRUE(f.session.output().is_open());
    EXPECT_EQ(back, 1);
    EXPECT_EQ(failed, 1); // the retries themselves are not news

    f.session.idle();
    for (int step : {1, 5, 2, 24, 3}) {
        f.play(step);
    }
    // Nothing was rendered while the device was refused: the programme starts at its start.
    const std::int64_t played = 35 * buffer;
    const std::vector<std::int16_t> ref = f.reference(played);
    ASSERT_GT(std::count_if(ref.begin(), ref.end(), [](std::int16_t s) { return s != 0; }),
              played / 2); // a programme that sounds, so the comparison means something
    EXPECT_EQ(f.devices.played_samples(0), ref);
    EXPECT_EQ(f.devices.starved(0), 0);
    f.host.advance_ms(10 * output_retry_ms);
    EXPECT_EQ(f.devices.output_opens(0), 1); // an open device is left alone
}

TEST(player_session, a_new_level_is_heard_on_the_next_buffer) {
    session_fixture f;
    f.session.start();
    f.session.idle();
    f.play(4);
    f.session.set_level(40);
    EXPECT_TRUE(f.session.dirty());
    f.play(6);
    const std::vector<std::int16_t> ref = f.reference(10 * buffer);
    const std::vector<std::int16_t> played = f.devices.played_samples(0);
    ASSERT_EQ(played.size(), ref.size());
    EXPECT_EQ(slice(played, 0, 4 * buffer), slice(ref, 0, 4 * buffer));
    EXPECT_EQ(slice(played, 4 * buffer, 10 * buffer),
              at_level(slice(ref, 4 * buffer, 10 * buffer), 40));
    EXPECT_EQ(f.p.settings.on_hold_level, 40);
    f.session.set_level(250); // more than full is full
    EXPECT_EQ(f.p.settings.on_hold_level, 100);
}

TEST(player_session, a_new_device_takes_the_programme_on_from_where_it_had_got_to) {
    session_fixture f;
    f.session.start();
    f.session.idle();
    f.play(7);
    // The ring is 24 buffers ahead of what was heard: the new device goes on from there.
    const std::int64_t rendered = (7 + ring_buffers) * buffer;
    f.session.set_output_device(1);
    EXPECT_FALSE(f.devices.output_is_open(0));
    ASSERT_TRUE(f.devices.output_is_open(1));
    EXPECT_EQ(f.p.settings.output_device, 1);
    EXPECT_TRUE(f.session.dirty());
    f.session.idle();
    f.play(9);
    const std::vector<std::int16_t> ref = f.reference(rendered + 9 * buffer);
    EXPECT_EQ(f.devices.played_samples(0), slice(ref, 0, 7 * buffer));
    EXPECT_EQ(f.devices.played_samples(1), slice(ref, rendered, rendered + 9 * buffer));

    const device_lists lists = f.session.devices();
    EXPECT_EQ(lists.outputs, (std::vector<std::string>{"Virtual Output 0", "Virtual Output 1"}));
    EXPECT_EQ(lists.inputs, (std::vector<std::string>{"Virtual Input 0"}));
}

TEST(player_session, a_suspended_output_stays_closed_until_it_is_resumed) {
    session_fixture f;
    f.devices.refuse_output_open(0, true);
    f.session.start();
    f.session.suspend_output();
    f.devices.refuse_output_open(0, false);
    f.host.advance_ms(3 * output_retry_ms);
    EXPECT_FALSE(f.devices.output_is_open(0)); // the retry does not take the device back
    f.session.resume_output();
    EXPECT_TRUE(f.devices.output_is_open(0));
}

TEST(player_session, a_failed_save_is_tried_again_after_a_pause_until_it_holds) {
    int attempts = 0;
    session_fixture f([&](program& p) {
        ++attempts;
        return attempts > 2 && save_state(p);
    });
    player_session& session = f.session;
    std::vector<bool> results;
    session_listener listener;
    listener.save_result = [&](bool saved) { results.push_back(saved); };
    session.set_listener(listener);
    session.start();

    session.rate_message(0, rotation_rate::high);
    const std::uint8_t raised = f.p.messages.items[0].importance;
    ASSERT_NE(raised, 72);
    session.idle();
    EXPECT_EQ(attempts, 1);
    EXPECT_TRUE(session.dirty());
    for (int pass = 0; pass < 5; ++pass) {
        session.idle(); // no attempt on every pass
    }
    f.host.advance_ms(save_retry_ms - 1);
    session.idle();
    EXPECT_EQ(attempts, 1);
    f.host.advance_ms(1);
    session.idle();
    EXPECT_EQ(attempts, 2);
    EXPECT_TRUE(session.dirty());
    f.host.advance_ms(save_retry_ms);
    session.idle();
    EXPECT_EQ(attempts, 3);
    EXPECT_FALSE(session.dirty());
    EXPECT_EQ(results, (std::vector<bool>{false, true}));

    program reread(f.dir.path(), [] { return test_now; });
    ASSERT_EQ(load_state(reread), state_origin::file);
    EXPECT_EQ(reread.messages.items[0].importance, raised);
}

TEST(player_session, a_new_device_that_will_not_open_is_retried_until_it_does) {
    session_fixture f;
    int failed = 0;
    session_listener listener;
    listener.output_failed = [&] { ++failed; };
    f.session.set_listener(listener);
    f.session.start();
    f.session.idle();
    f.play(5);
    f.devices.refuse_output_open(1, true);
    f.session.set_output_device(1);
    EXPECT_FALSE(f.session.output().is_open());
    EXPECT_EQ(failed, 1);
    f.host.advance_ms(output_retry_ms); // still refused
    EXPECT_FALSE(f.devices.output_is_open(1));
    f.devices.refuse_output_open(1, false);
    f.host.advance_ms(output_retry_ms);
    ASSERT_TRUE(f.devices.output_is_open(1));
    EXPECT_FALSE(f.devices.output_is_open(0));
    f.session.idle();
    f.play(4);
    // The programme goes on from where the first device's ring had got to.
    const std::int64_t rendered = (5 + ring_buffers) * buffer;
    const std::vector<std::int16_t> ref = f.reference(rendered + 4 * buffer);
    EXPECT_EQ(f.devices.played_samples(1), slice(ref, rendered, rendered + 4 * buffer));
    EXPECT_EQ(f.devices.starved(1), 0);
}

struct moved_device_case {
    const char* name;
    std::optional<std::string> remembered; // what the file beside the state says, if any
    int plays_on;
};

const moved_device_case kMovedDeviceCases[] = {
    {"names_agree", "Virtual Output 0", 0},
    {"the_remembered_device_moved", "Virtual Output 1", 1},
    {"the_remembered_device_is_gone", "Virtual Output 5", 0},
    {"nothing_remembered", std::nullopt, 0},
};

class moved_device : public testing::TestWithParam<moved_device_case> {};

// The state says device 0; the key beside it decides whether that is still the device meant.
TEST_P(moved_device, the_stored_index_follows_the_remembered_device) {
    const moved_device_case& c = GetParam();
    session_fixture f;
    if (c.remembered) {
        ASSERT_TRUE(remember_output(f.dir.path(), *c.remembered));
    }
    f.session.start();
    EXPECT_EQ(f.p.settings.output_device, c.plays_on);
    EXPECT_TRUE(f.devices.output_is_open(c.plays_on));
    EXPECT_EQ(f.session.dirty(), c.plays_on != 0);
    f.session.mark_dirty();
    f.session.idle();
    EXPECT_FALSE(f.session.dirty());
    program reread(f.dir.path(), [] { return test_now; });
    load_state(reread);
    EXPECT_EQ(reread.settings.output_device, c.plays_on);
    EXPECT_EQ(remembered_output(f.dir.path()), "Virtual Output " + std::to_string(c.plays_on));
}

INSTANTIATE_TEST_SUITE_P(cases, moved_device, testing::ValuesIn(kMovedDeviceCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(player_session, the_chosen_device_is_remembered_even_when_the_state_save_fails) {
    bool state_saves = false;
    session_fixture f([&](program& p) { return state_saves && save_state(p); });
    f.session.start();
    f.session.set_output_device(1);
    f.session.idle();
    EXPECT_TRUE(f.session.dirty());
    // The state still says device 0; the next start still plays on the device chosen.
    EXPECT_EQ(remembered_output(f.dir.path()), "Virtual Output 1");
    state_saves = true;
    f.host.advance_ms(save_retry_ms);
    f.session.idle();
    EXPECT_FALSE(f.session.dirty());
    f.session.set_output_device(-1);
    f.session.idle();
    EXPECT_EQ(remembered_output(f.dir.path()), "");
}

// `play --device` plays on a device for one run: a save meanwhile keeps the stored choice.
TEST(player_session, a_device_for_this_run_is_not_stored) {
    session_fixture f;
    ASSERT_TRUE(f.session.start(1).started());
    EXPECT_TRUE(f.devices.output_is_open(1));
    f.session.rate_message(0, rotation_rate::high);
    f.session.idle();
    ASSERT_FALSE(f.session.dirty());
    EXPECT_EQ(f.p.settings.output_device, 1); // still playing there
    program reread(f.dir.path(), [] { return test_now; });
    ASSERT_EQ(load_state(reread), state_origin::file);
    EXPECT_EQ(reread.settings.output_device, 0);
}

} // namespace

} // namespace qorlum::test
