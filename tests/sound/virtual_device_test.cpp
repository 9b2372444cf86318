// The device contract as the virtual devices keep it: notices one per buffer in queue order,
// done flags, reset, refused and second opens, input recording, software volume.
#include "device_support.h"
#include "virtual_device.h"

#include "platform/queue_host.h"
#include "platform/software_volume.h"

#include <gtest/gtest.h>

#include <cstring>

namespace qorlum::test {

namespace {

// The host is declared before the devices built on it, so it outlives them. A test's own `out` and
// `headers` are declared after the fixture and go first, while the log and the bytes the headers
// point at still exist.
struct devices_fixture {
    queue_host host;
    virtual_devices devices{host};
    notice_log log;
    std::vector<std::uint8_t> storage;
};

TEST(virtual_device, notices_come_one_per_buffer_in_queue_order_with_the_done_flag) {
    devices_fixture f;
    auto out = f.devices.open_output(0, programme_format, f.log);
    ASSERT_TRUE(out);
    auto headers = make_headers(f.storage, 4, 200);
    // The order written differs from the index order, so notices sorted by index would fail the
    // test.
    for (int i : {2, 0, 3, 1}) {
        ASSERT_TRUE(out->prepare(headers[static_cast<std::size_t>(i)]));
        ASSERT_TRUE(out->write(headers[static_cast<std::size_t>(i)]));
    }
    EXPECT_FALSE(out->unprepare(headers[0])) << "a queued buffer cannot be unprepared";

    f.devices.advance(150); // 100 samples a buffer: buffer 2 done, buffer 0 half played
    EXPECT_FALSE(headers[2].flags & header_done) << "the flag comes with the notice";
    f.host.run_pending();
    EXPECT_EQ(f.log.order(headers), (std::vector<int>{2}));
    EXPECT_TRUE(headers[2].flags & header_done);
    EXPECT_EQ(f.log.notices[0].kind, notice_kind::output_done);
    EXPECT_EQ(f.log.notices[0].handle, out->handle());

    f.devices.advance(1000);
    f.host.run_pending();
    EXPECT_EQ(f.log.order(headers), (std::vector<int>{2, 0, 3, 1}));
    // The same call was refused while buffer 0 was queued; its done notice has been delivered
    // since.
    EXPECT_TRUE(out->unprepare(headers[0]));
    // 150 + 1000 samples were asked for and 4 * 100 were queued, which leaves 750 with nothing to
    // play.
    EXPECT_EQ(f.devices.starved(0), 750);
}

TEST(virtual_device, reset_marks_every_queued_buffer_done_at_once_and_their_notices_follow) {
    devices_fixture f;
    auto out = f.devices.open_output(0, programme_format, f.log);
    auto headers = make_headers(f.storage, 3, 100);
    queue_all(*out, headers);
    // A buffer of 100 bytes holds 50 samples, so the second buffer is 10 samples in when the reset
    // comes.
    f.devices.advance(60); // the first buffer is done, its notice not yet delivered
    out->reset();
    // Checked before `run_pending`: a reset sets the flags itself, while a buffer that plays to
    // its end gets its flag with the notice.
    for (const auto& h : headers) {
        EXPECT_TRUE(h.flags & header_done);
    }
    f.host.run_pending();
    EXPECT_EQ(f.log.order(headers), (std::vector<int>{0, 1, 2})) << "one notice each";
    // The queue is empty by now, so more playing time must add no fourth notice.
    f.devices.advance(500);
    f.host.run_pending();
    EXPECT_EQ(f.log.notices.size(), 3u);
}

TEST(virtual_device, a_closed_device_delivers_nothing_more) {
    devices_fixture f;
    auto out = f.devices.open_output(0, programme_format, f.log);
    auto headers = make_headers(f.storage, 2, 100);
    queue_all(*out, headers);
    // 100 samples play both buffers of 50 to the end, so their notices are already waiting in the
    // host's queue.
    f.devices.advance(100);
    out->reset();
    // `out->reset()` above is the device's reset; `out.reset()` destroys the device object. The
    // log still exists, so an empty log means the waiting notices were dropped at the close.
    out.reset(); // close with notices still waiting
    f.host.run_pending();
    EXPECT_TRUE(f.log.notices.empty());
}

TEST(virtual_device, refused_and_second_opens_fail_and_a_closed_device_opens_again) {
    devices_fixture f;
    auto first = f.devices.open_output(0, programme_format, f.log);
    ASSERT_TRUE(first);
    EXPECT_FALSE(f.devices.open_output(0, programme_format, f.log));
    EXPECT_TRUE(f.devices.open_output(1, programme_format, f.log)) << "another device is free";
    first.reset();
    EXPECT_TRUE(f.devices.open_output(0, programme_format, f.log));

    // The output 1 opened above was a temporary, closed at the end of its statement. The next open
    // therefore fails because of this refusal, not because the device is in use.
    f.devices.refuse_output_open(1, true);
    EXPECT_FALSE(f.devices.open_output(1, programme_format, f.log));
    EXPECT_FALSE(f.devices.open_output(7, programme_format, f.log));
    // Input 0 opens with `capture_format` in the input test, so here it is the format that is
    // turned down.
    wave_format stereo = programme_format;
    stereo.channels = 2;
    EXPECT_FALSE(f.devices.open_input(0, stereo, f.log));
}

TEST(virtual_device, the_volume_applies_to_what_plays_from_then_on) {
    devices_fixture f;
    auto out = f.devices.open_output(0, programme_format, f.log);
    auto headers = make_headers(f.storage, 1, 8);
    const std::int16_t samples[4] = {1000, -1000, 32767, -32768};
    std::memcpy(headers[0].data, samples, sizeof samples);
    out->prepare(headers[0]);
    out->write(headers[0]);
    // The 8 bytes are four samples. Two play at the initial volume, and the change must leave them
    // as they were.
    f.devices.advance(2);
    // 0x8000 is about half: 32767 becomes 16383 with the fraction dropped, and -32768 becomes
    // -16384. Taking the high half, 0xFFFF, would leave both unchanged.
    f.devices.set_output_volume(0, 0xFFFF8000); // left, the low half, is the mono volume
    f.devices.advance(2);
    EXPECT_EQ(f.devices.played_samples(0), (std::vector<std::int16_t>{1000, -1000, 16383, -16384}));
}

TEST(virtual_device, input_fills_buffers_in_order_and_reset_hands_back_the_part_recorded) {
    devices_fixture f;
    auto in = f.devices.open_input(0, capture_format, f.log);
    ASSERT_TRUE(in);
    auto headers = make_headers(f.storage, 2, 8);
    for (auto& h : headers) {
        in->prepare(h);
        in->add_buffer(h);
    }
    const std::int16_t feed[6] = {1, 2, 3, 4, 5, 6};
    f.devices.feed_input(0, feed);
    // Time that passes before `start` must not use up the feed either: the first buffer below
    // still ends with sample 4.
    f.devices.advance(10);
    f.host.run_pending();
    EXPECT_TRUE(f.log.notices.empty()) << "nothing is recorded before start";

    in->start();
    // Six samples fill the first buffer with four and put two in the second, which stays queued
    // and brings no notice yet.
    f.devices.advance(6);
    f.host.run_pending();
    ASSERT_EQ(f.log.order(headers), (std::vector<int>{0}));
    EXPECT_EQ(f.log.notices[0].kind, notice_kind::input_data);
    EXPECT_EQ(headers[0].bytes_recorded, 8u);
    std::int16_t got[4];
    std::memcpy(got, headers[0].data, 8);
    EXPECT_EQ(got[3], 4);

    in->reset();
    EXPECT_TRUE(headers[1].flags & header_done);
    // Two samples of two bytes each, out of a buffer of 8 bytes.
    EXPECT_EQ(headers[1].bytes_recorded, 4u);
    f.host.run_pending();
    EXPECT_EQ(f.log.order(headers), (std::vector<int>{0, 1}));
}

// `in` and `out` are wide enough for both sample forms: signed 16-bit, and unsigned 8-bit where
// 128 is silence.
struct volume_case {
    const char* name;
    int bits;
    std::int32_t in;
    std::uint16_t volume;
    std::int32_t out;
};

// The scale is volume / 65535, truncated toward zero. 32767 at 49151 gives 24575, where dividing
// by 65536 would give 24574. 8-bit samples scale around 128: 228 is 100 above, so half gives 128 +
// 50 = 178; 27 is 101 below, so half gives 128 - 50 = 78.
constexpr volume_case kCases[] = {
    {"full_leaves_16_bit_alone", 16, -32768, 0xFFFF, -32768},
    {"zero_silences_16_bit", 16, 12345, 0, 0},
    {"half_truncates_toward_zero", 16, 1001, 0x8000, 500},
    {"half_truncates_negative_toward_zero", 16, -1001, 0x8000, -500},
    {"three_quarters_of_the_largest", 16, 32767, 49151, 24575},
    {"full_leaves_8_bit_alone", 8, 255, 0xFFFF, 255},
    {"zero_gives_8_bit_silence", 8, 3, 0, 128},
    {"half_of_8_bit_above_silence", 8, 228, 0x8000, 178},
    {"half_of_8_bit_below_silence", 8, 27, 0x8000, 78},
};

class software_volume : public testing::TestWithParam<volume_case> {};

TEST_P(software_volume, scales_exactly) {
    const volume_case& c = GetParam();
    std::uint8_t bytes[2] = {};
    if (c.bits == 8) {
        bytes[0] = static_cast<std::uint8_t>(c.in);
        // Source and destination are the same array, so scaling in place is covered too. The third
        // argument counts bytes, not samples: 1 here, 2 in the 16-bit branch.
        apply_volume(bytes, bytes, 1, 8, c.volume);
        EXPECT_EQ(bytes[0], c.out);
    } else {
        const auto s = static_cast<std::int16_t>(c.in);
        std::memcpy(bytes, &s, 2);
        apply_volume(bytes, bytes, 2, 16, c.volume);
        std::int16_t r;
        std::memcpy(&r, bytes, 2);
        EXPECT_EQ(r, c.out);
    }
}

// The case name becomes part of the test name, so it must be unique in the table and use only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(cases, software_volume, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct level_volume_case {
    const char* name;
    std::uint8_t level;
    std::uint16_t volume; // L * 65535 / 100, worked out by hand and truncated
};

// Truncation shows at level 99: 64879.65 gives 64879, where rounding would give 64880.
constexpr level_volume_case kLevels[] = {
    {"silent", 0, 0},           {"one", 1, 655},      {"half", 50, 32767}, {"most", 75, 49151},
    {"nearly_full", 99, 64879}, {"full", 100, 65535},
};

class level_volume_table : public testing::TestWithParam<level_volume_case> {};

// The level's scaling, and the device's volume word carrying it on both channels: what a render
// applies and what the output's device plays at are the same number.
TEST_P(level_volume_table, is_the_level_share_of_the_full_volume_on_both_channels) {
    const level_volume_case& c = GetParam();
    EXPECT_EQ(level_volume(c.level), c.volume);
    // Multiplying by 0x10001 repeats the 16 bits in both halves: 32767 (0x7FFF) becomes
    // 0x7FFF7FFF. The largest, 65535, gives 0xFFFFFFFF and still fits.
    EXPECT_EQ(stereo_volume(level_volume(c.level)), std::uint32_t{c.volume} * 0x10001u);
    EXPECT_EQ(mono_volume(stereo_volume(level_volume(c.level))), c.volume);
}

INSTANTIATE_TEST_SUITE_P(cases, level_volume_table, testing::ValuesIn(kLevels),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

} // namespace qorlum::test
