// `message_playback`: the record dialog's play-back of one stored sound on an output device of
// its own, 8-bit at 11025 per second, in 8 buffers of 8192 samples that are refilled from the
// file as they come back. The file is read directly, the store's `open` flag left alone: a
// sound deleted meanwhile is still read to its end through the open descriptor.
//
// Runs on the user-interface thread; it is the receiver of its output's notices.
#pragma once

#include "library/raw_file.h"
#include "platform/sound_device.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

namespace qorlum::ui {

inline constexpr int playback_buffer_count = 8;
inline constexpr std::uint32_t playback_buffer_bytes = 8192;

// What start() did, as the capture reports it: whether the sound plays, and whether the first
// open failed so that `free_device` was called (whoever it freed waits for its device back).
struct playback_start {
    bool started = false;
    bool freed_device = false;
    bool device_failed = false; // the file opened, the output did not
};

class message_playback final : public notice_sink {
public:
    explicit message_playback(sound_devices& devices);
    ~message_playback();
    message_playback(const message_playback&) = delete;
    message_playback& operator=(const message_playback&) = delete;

    // Called when the last buffer that held sound has come back; the owner then runs its stop.
    std::function<void()> on_end;

    // Opens `sound` and output `device` and queues the first 8 buffers. When the output does not
    // open and `free_device` is given, calls it and opens once more. Nothing starts (and the file
    // is closed again) when the file or the device does not open.
    playback_start start(const std::filesystem::path& sound, int device,
                         const std::function<void()>& free_device = {});
    bool running() const { return output_ != nullptr; }
    // Resets and closes the output, closes the file and frees the buffers.
    void stop();

    void notice(const wave_notice& n) override;

private:
    // Reads the next part of the file into `h` and hands it to the device.
    void fill_and_write(wave_header& h);

    sound_devices& devices_;
    std::unique_ptr<wave_out> output_;
    raw_file file_;
    std::vector<std::uint8_t> block_; // all the buffers, one after another, while playing
    std::array<wave_header, playback_buffer_count> headers_{};
};

} // namespace qorlum::ui
