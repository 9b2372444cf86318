// A capture in progress on a virtual input: rec.tmp grows by whole buffers of the filtered
// samples, exactly what the capture path makes of the same samples; buffers after stop are
// dropped; a busy device is freed and tried once more; a recording that could not be written
// is not offered for processing.
#include "recording/capture.h"

#include "device_support.h"
#include "file_size_limit.h"
#include "platform/queue_host.h"
#include "temp_dir.h"
#include "virtual_device.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace qorlum {
namespace {

using test::temp_dir;

struct capture_fixture {
    temp_dir dir;
    queue_host host;
    virtual_devices devices{host};
    capture cap{devices, dir / "rec.tmp"};
    std::vector<std::int8_t> levels;

    capture_fixture() {
        cap.on_level = [this](std::int8_t l) { levels.push_back(l); };
    }
    void record(std::int64_t samples) {
        devices.advance(samples);
        host.run_pending();
    }
    std::vector<std::uint8_t> file() const {
        std::ifstream in(dir / "rec.tmp", std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
};

// A voice-like signal riding on a DC offset, as a cheap microphone input gives.
std::vector<std::int16_t> input_signal(int samples) {
    std::vector<std::int16_t> out;
    for (int i = 0; i < samples; ++i) {
        out.push_back(static_cast<std::int16_t>(3000 + ((i * 37) % 9000) - 4500 + (i / 700) * 10));
    }
    return out;
}

TEST(capture_test, rec_tmp_holds_the_filtered_samples_buffer_by_buffer) {
    capture_fixture f;
    const auto samples = input_signal(5 * capture_buffer_samples);
    f.devices.feed_input(0, samples);
    ASSERT_TRUE(f.cap.start(0).started);
    for (int k = 1; k <= 5; ++k) {
        f.record(capture_buffer_samples);
        EXPECT_EQ(f.file().size(), static_cast<std::size_t>(k * capture_buffer_bytes)) << k;
    }
    const auto done = f.cap.stop();
    ASSERT_TRUE(done);
    EXPECT_TRUE(done->whole);
    EXPECT_EQ(done->buffers, 5);

    // The same samples through the capture path, as `message add` feeds a file.
    capture_state expected;
    std::vector<std::uint8_t> bytes;
    std::vector<std::int8_t> levels;
    for (int k = 0; k < 5; ++k) {
        std::array<std::int16_t, capture_buffer_samples> b;
        std::copy_n(samples.begin() + k * capture_buffer_samples, capture_buffer_samples,
                    b.begin());
        levels.push_back(capture_buffer(expected, b));
        for (std::int16_t s : b) {
            bytes.push_back(static_cast<std::uint8_t>(s & 0xFF));
            bytes.push_back(static_cast<std::uint8_t>((s >> 8) & 0xFF));
        }
    }
    EXPECT_EQ(f.file(), bytes);
    EXPECT_EQ(f.levels, levels);
    EXPECT_EQ(done->histogram, expected.histogram);
}

TEST(capture_test, buffers_after_stop_are_dropped) {
    capture_fixture f;
    f.devices.feed_input(0, input_signal(20 * capture_buffer_samples));
    ASSERT_TRUE(f.cap.start(0).started);
    f.record(2 * capture_buffer_samples);
    f.devices.advance(capture_buffer_samples + 100); // done, its notice not yet handled
    const auto done = f.cap.stop();
    f.host.run_pending();
    f.record(4 * capture_buffer_samples);
    ASSERT_TRUE(done);
    EXPECT_EQ(done->buffers, 2);
    EXPECT_EQ(f.file().size(), 2u * capture_buffer_bytes);
    EXPECT_EQ(f.levels.size(), 2u);
    EXPECT_FALSE(f.cap.stop()); // not running any more
}

TEST(capture_test, a_busy_input_is_freed_and_opened_once_more) {
    capture_fixture f;
    test::notice_log other;
    auto holder = f.devices.open_input(0, capture_format, other);
    ASSERT_TRUE(holder);
    // Nothing to free: the open fails and nothing starts.
    EXPECT_FALSE(f.cap.start(0).started);
    int freed = 0;
    const capture_start s = f.cap.start(0, [&] {
        ++freed;
        holder.reset();
    });
    EXPECT_TRUE(s.started);
    EXPECT_TRUE(s.freed_device);
    EXPECT_EQ(freed, 1);
    f.cap.stop();

    auto again = f.devices.open_input(0, capture_format, other);
    const capture_start t = f.cap.start(0, [&] { ++freed; });
    EXPECT_FALSE(t.started);
    EXPECT_TRUE(t.freed_device); // the caller gives the freed device back at once
    EXPECT_EQ(freed, 2);
}

TEST(capture_test, a_recording_that_could_not_be_written_is_not_whole) {
    {
        capture_fixture f;
        std::filesystem::create_directory(f.dir / "rec.tmp"); // no file can be made there
        f.devices.feed_input(0, input_signal(3 * capture_buffer_samples));
        ASSERT_TRUE(f.cap.start(0).started);
        f.record(3 * capture_buffer_samples);
        EXPECT_EQ(f.levels.size(), 3u); // the meter moves all the same
        const auto done = f.cap.stop();
        ASSERT_TRUE(done);
        EXPECT_FALSE(done->whole);
        EXPECT_FALSE(done->write_failed);
    }
    {
        capture_fixture f;
        f.devices.feed_input(0, input_signal(6 * capture_buffer_samples));
        ASSERT_TRUE(f.cap.start(0).started);
        std::optional<captured_recording> done;
        {
            const test::file_size_limit limit(2 * capture_buffer_bytes + 100);
            f.record(6 * capture_buffer_samples);
            done = f.cap.stop();
        }
        ASSERT_TRUE(done);
        EXPECT_FALSE(done->whole);
        EXPECT_TRUE(done->write_failed);
        EXPECT_EQ(done->buffers, 6);
    }
}

} // namespace
} // namespace qorlum
