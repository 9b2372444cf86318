// The wave output's ring over a virtual device: priming, refill order, the 22-notice rule,
// close, reopen, a refused open and the volume from the on-hold level.
#include "ring_support.h"

#include <gtest/gtest.h>

namespace qorlum::test {

namespace {

// Counted in samples, like `filled`, so the expectations below can be written as whole buffers.
constexpr std::int64_t buffer = fill_samples;

TEST(wsc, open_primes_buffer_zero_and_leaves_the_rest_to_the_idle_refill) {
    ring_fixture f;
    ASSERT_TRUE(f.out.open(f));
    EXPECT_TRUE(f.out.is_open());
    EXPECT_EQ(f.filled, buffer);
    // Open fills one of the 24 buffers and marks the other 23 as done, which is how the idle
    // refill recognises buffers it may fill.
    EXPECT_EQ(f.out.skip_count(), 23);
    EXPECT_FALSE(f.out.header(0).flags & header_done);
    EXPECT_EQ(f.done_headers(), 23);
    EXPECT_EQ(f.out.header(5).buffer_length, 8192u);

    f.out.idle_refill();
    EXPECT_EQ(f.filled, 24 * buffer);
    EXPECT_EQ(f.done_headers(), 0);
    EXPECT_EQ(f.out.skip_count(), 0);
}

TEST(wsc, idle_refill_updates_the_clock_first_even_when_closed) {
    ring_fixture f;
    // Differs from the fixture's starting time, so the clock can only match if the idle pass
    // itself read the time; the output is not opened at all here.
    f.now = 1700003600;
    f.out.idle_refill();
    EXPECT_EQ(f.p.clock.now, 1700003600);
    EXPECT_EQ(f.filled, 0);
}

TEST(wsc, buffers_play_in_the_order_they_were_filled) {
    ring_fixture f;
    ASSERT_TRUE(f.out.open(f));
    f.out.idle_refill();
    // Uneven steps, so buffers come back one, several or none per pass.
    for (int step : {1, 3, 0, 7, 2, 24, 5, 1, 11}) {
        f.play_buffers(step);
        f.deliver();
        f.out.idle_refill();
    }
    // The steps add up to 54 buffers. The step of 24 empties the whole ring, yet without starving,
    // because the refill comes before the next advance. After the last pass a full ring lies
    // ahead, hence 54 + 24 buffers filled.
    const std::int64_t played = 54 * buffer;
    EXPECT_EQ(f.devices.played_samples(0), ring_samples(0, played));
    EXPECT_EQ(f.devices.starved(0), 0);
    EXPECT_EQ(f.filled, played + 24 * buffer);
}

TEST(wsc, starved_idle_passes_leave_22_notices_then_the_handler_refills) {
    ring_fixture f;
    ASSERT_TRUE(f.out.open(f));
    f.out.idle_refill();

    // Two of the 24 buffers stay queued, just enough to keep the device fed while a single
    // returned buffer is being refilled.
    f.play_buffers(22);
    f.deliver();
    EXPECT_EQ(f.out.skip_count(), 22);
    EXPECT_EQ(f.done_headers(), 22);
    EXPECT_EQ(f.filled, 24 * buffer) << "the first 22 returned buffers wait for the idle step";

    // From the 23rd on every returned buffer is queued again at once: with no idle pass for
    // forty more buffers the device never runs dry on the two left queued.
    for (int i = 0; i < 40; ++i) {
        f.play_buffers(1);
        f.deliver();
    }
    EXPECT_EQ(f.filled, (24 + 40) * buffer);
    EXPECT_EQ(f.done_headers(), 22);
    EXPECT_EQ(f.devices.starved(0), 0);

    // The idle pass fills the 22 buffers held back, bringing the total to 24 + 40 + 22 = 86. That
    // equals the 22 + 40 + 24 buffers played by the end, so the recording must hold all of them in
    // fill order.
    f.out.idle_refill();
    EXPECT_EQ(f.done_headers(), 0);
    EXPECT_EQ(f.out.skip_count(), 0);
    f.play_buffers(24);
    EXPECT_EQ(f.devices.played_samples(0), ring_samples(0, (62 + 24) * buffer));
}

TEST(wsc, right_after_open_every_returned_buffer_is_refilled_at_once) {
    ring_fixture f;
    ASSERT_TRUE(f.out.open(f));
    // Open left the skip count at 23, already past the limit of 22, so the handler refills this
    // buffer itself. Otherwise the device, with one buffer queued, would run dry before the first
    // idle pass.
    f.play_buffers(1);
    f.deliver();
    EXPECT_EQ(f.filled, 2 * buffer);
    EXPECT_EQ(f.out.skip_count(), 23);
}

TEST(wsc, notices_after_close_are_ignored) {
    ring_fixture f;
    ASSERT_TRUE(f.out.open(f));
    f.out.idle_refill();
    f.play_buffers(3); // three notices wait in the queue
    // Both the handle and the header are taken before close, to build a notice that looks just
    // like one from the old device.
    const device_handle old = f.out.handle();
    wave_header& h0 = const_cast<wave_header&>(f.out.header(0));

    f.out.close();
    EXPECT_FALSE(f.out.is_open());
    EXPECT_FALSE(f.devices.output_is_open(0));
    EXPECT_EQ(f.done_headers(), 0);
    const std::int64_t filled = f.filled;
    f.deliver();
    // Goes straight to the output instead of through the host's queue, since the virtual device
    // drops its waiting notices on close and would not exercise the output's own check.
    f.out.buffer_done(old, &h0); // a late notice, as the platform may still send one
    f.out.idle_refill();
    EXPECT_EQ(f.filled, filled);
    EXPECT_EQ(f.done_headers(), 0);
}

TEST(wsc, open_while_open_drops_the_queued_audio_and_primes_from_the_current_position) {
    ring_fixture f;
    ASSERT_TRUE(f.out.open(f));
    f.out.idle_refill();
    f.play_buffers(2);
    f.deliver();

    ASSERT_TRUE(f.out.open(f));
    EXPECT_EQ(f.devices.output_opens(0), 2);
    EXPECT_EQ(f.out.skip_count(), 23);
    // The two returned buffers were not refilled, as no idle pass followed them, so 24 buffers had
    // been filled before and open adds one. Buffers 2 to 23 were queued but are dropped, and
    // playing resumes with samples from 24 * buffer on.
    EXPECT_EQ(f.filled, 25 * buffer);
    f.out.idle_refill();
    f.play_buffers(3);

    std::vector<std::int16_t> expected = ring_samples(0, 2 * buffer);
    const auto after = ring_samples(24 * buffer, 3 * buffer);
    expected.insert(expected.end(), after.begin(), after.end());
    EXPECT_EQ(f.devices.played_samples(0), expected);
}

TEST(wsc, a_refused_open_fails_after_setting_the_volume_and_fills_nothing) {
    ring_fixture f;
    f.p.settings.on_hold_level = 40;
    f.devices.refuse_output_open(0, true);
    EXPECT_FALSE(f.out.open(f));
    EXPECT_FALSE(f.out.is_open());
    // The volume is set before the device is opened, so it changes even though the open fails.
    EXPECT_EQ(f.devices.output_volume(0), output_volume(40));
    f.out.idle_refill();
    EXPECT_EQ(f.filled, 0);

    f.devices.refuse_output_open(0, false);
    EXPECT_TRUE(f.out.open(f));
    EXPECT_TRUE(f.out.is_open());
}

TEST(wsc, no_device_chosen_counts_as_open_but_nothing_plays) {
    ring_fixture f;
    f.p.settings.output_device = -1;
    // Success here lets a caller go on without sound; use is_open to learn whether a device is
    // really there.
    EXPECT_TRUE(f.out.open(f));
    EXPECT_FALSE(f.out.is_open());
    f.out.idle_refill();
    EXPECT_EQ(f.filled, 0);
    EXPECT_EQ(f.devices.output_opens(0), 0);
}

TEST(wsc, a_vanished_device_keeps_the_ring_moving) {
    ring_fixture f;
    ASSERT_TRUE(f.out.open(f));
    f.out.idle_refill();
    f.play_buffers(2);
    f.devices.vanish_output(0, true);
    // Buffers 0 and 1 were heard before the device vanished. These 30 passes still return and
    // refill buffers 2 to 31, but none of that is recorded, so the first one heard afterwards is
    // buffer 32.
    for (int i = 0; i < 30; ++i) {
        f.play_buffers(1);
        f.deliver();
        f.out.idle_refill();
    }
    f.devices.vanish_output(0, false);
    f.play_buffers(1);
    std::vector<std::int16_t> expected = ring_samples(0, 2 * buffer);
    const auto after = ring_samples(32 * buffer, buffer);
    expected.insert(expected.end(), after.begin(), after.end());
    EXPECT_EQ(f.devices.played_samples(0), expected);
}

struct level_case {
    const char* name;
    std::uint8_t level;
    std::uint32_t volume;
    std::uint8_t stored_level;
};

// The low and high halves carry the same value for left and right: 75 percent of 65535 is
// 49151.25, cut to 49151 or 0xBFFF. A level above 100 is also written back to the settings as 100.
constexpr level_case kCases[] = {
    {"silent", 0, 0x00000000, 0},
    {"three_quarters", 75, 0xBFFFBFFF, 75},
    {"full", 100, 0xFFFFFFFF, 100},
    {"above_full_is_capped_and_stored", 150, 0xFFFFFFFF, 100},
};

class wsc_level : public testing::TestWithParam<level_case> {};

TEST_P(wsc_level, open_sets_both_channels_from_the_on_hold_level) {
    const level_case& c = GetParam();
    ring_fixture f;
    f.p.settings.on_hold_level = c.level;
    // Device 1 is chosen so that device 0 can show that its own volume is left alone.
    f.p.settings.output_device = 1;
    ASSERT_TRUE(f.out.open(f));
    EXPECT_EQ(f.devices.output_volume(1), c.volume);
    EXPECT_EQ(f.devices.output_volume(0), full_volume) << "only the chosen device changes";
    EXPECT_EQ(f.p.settings.on_hold_level, c.stored_level);
}

INSTANTIATE_TEST_SUITE_P(levels, wsc_level, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

} // namespace qorlum::test
