// `capture`: a recording in progress. It owns the input device, its 16 buffers of 2048 samples
// (16-bit mono at 11025 per second), the capture path's state and the temporary recording, and
// it is the receiver of the input's notices. The record dialog and `qorlum-tool record` both
// drive one; neither touches a buffer.
//
// Each buffer that comes back full is filtered, measured, counted, reported through `on_level`,
// appended to "rec.tmp" whole (4096 bytes, whatever the device says it recorded) and queued
// again. Buffers whose notice arrives after `stop` are dropped.
#pragma once

#include "platform/sound_device.h"
#include "recording/capture_path.h"
#include "recording/temp_recording.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qorlum {

inline constexpr int capture_buffer_count = 16;

// What start() did.
struct capture_start {
    bool started = false;
    // The first open failed and `free_device` was called: whoever it freed waits to be given
    // its device back (at once when nothing started, else after stop()).
    bool freed_device = false;
};

// A finished capture, for the telephone processing.
struct captured_recording {
    level_histogram histogram{};
    std::int64_t buffers = 0;
    // "rec.tmp" holds every buffer counted in the histogram. False when it could not be made,
    // or when a write to it failed: then the recording is lost and must not be processed.
    bool whole = false;
    bool write_failed = false; // the file was made but a write to it failed (a full disk)
};

class capture final : public notice_sink {
public:
    // `recording` is where "rec.tmp" goes (the installation directory's).
    capture(sound_devices& devices, std::filesystem::path recording);
    ~capture();
    capture(const capture&) = delete;
    capture& operator=(const capture&) = delete;

    // Called with each buffer's level, on the user-interface thread.
    std::function<void(std::int8_t level)> on_level;

    // Opens input `device`, queues the buffers, starts it and creates "rec.tmp". When the open
    // fails and `free_device` is given, calls it and opens once more. Does nothing while running.
    capture_start start(int device, const std::function<void()>& free_device = {});
    bool running() const { return input_ != nullptr; }

    // Ends the capture: the input is reset and closed (buffers not yet handled are dropped)
    // and "rec.tmp" is closed, not deleted. Nothing when not running.
    std::optional<captured_recording> stop();

    const std::filesystem::path& recording_path() const { return path_; }
    std::int64_t buffers() const { return buffers_; } // captured since start()

    void notice(const wave_notice& n) override;

private:
    sound_devices& devices_;
    std::filesystem::path path_;
    std::unique_ptr<wave_in> input_;
    std::vector<std::int16_t> samples_; // the buffers' storage, one after another
    std::array<wave_header, capture_buffer_count> headers_{};
    capture_state state_;
    std::optional<temp_recording> recording_;
    std::int64_t buffers_ = 0;
};

} // namespace qorlum
