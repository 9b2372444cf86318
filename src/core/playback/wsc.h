// `wsc`: the wave output through which the programme reaches the telephone line.
//
// It opens the output device chosen in the settings with the programme format, sets the
// device volume from the on-hold level, and keeps a ring of 24 buffers of 4096 samples queued
// on the device, refilling each returned buffer through the fill function (the sequencer's
// buffer fill in the player). Refilling is the idle refill's job; the buffer-done handler
// takes over only after 22 notices without an idle refill, so a busy user interface cannot
// let the device run dry.
//
// One instance lives for the whole process; it owns its buffers from construction to
// destruction and allocates nothing while it runs. Everything runs on the user-interface
// thread.
#pragma once

#include "model/sequencer_state.h"
#include "platform/sound_device.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

namespace qorlum {

struct program;

inline constexpr int ring_buffers = 24;
inline constexpr std::uint32_t ring_buffer_bytes = 2 * fill_samples; // 8192

// The device volume for an on-hold level 0..100: its level_volume on both channels.
std::uint32_t output_volume(std::uint8_t level);

class wsc {
public:
    using fill_function = std::function<void(std::span<std::int16_t, fill_samples>)>;

    wsc(sound_devices& devices, program& p, fill_function fill);
    ~wsc();
    wsc(const wsc&) = delete;
    wsc& operator=(const wsc&) = delete;

    // Opens the device of the settings (closing first when open) with `owner` receiving the
    // notices, which it hands to `buffer_done`. No device chosen counts as success.
    bool open(notice_sink& owner);
    void close();
    // Every idle pass: the clock update, then every returned buffer refilled and requeued.
    void idle_refill();
    // One buffer-done notice.
    void buffer_done(device_handle handle, wave_header* header);

    bool is_open() const { return is_open_; }
    // Buffers filled and queued since construction: it stops moving when the device stops
    // handing buffers back (a hung sound server) or when nothing refills them.
    std::uint64_t refills() const { return refills_; }
    std::uint16_t skip_count() const { return skip_count_; }
    const wave_header& header(int k) const { return headers_[static_cast<std::size_t>(k)]; }
    device_handle handle() const { return handle_ ? handle_->handle() : nullptr; }

private:
    std::span<std::int16_t, fill_samples> buffer(int k);
    void fill_and_queue(int k);
    int index_of(const wave_header* header) const;

    sound_devices& devices_;
    program& p_;
    fill_function fill_;

    notice_sink* owner_ = nullptr;
    std::unique_ptr<wave_out> handle_;
    bool is_open_ = false;
    std::uint16_t skip_count_ = 0;
    std::uint64_t refills_ = 0;
    std::array<wave_header, ring_buffers> headers_{};
    std::unique_ptr<std::array<std::array<std::int16_t, fill_samples>, ring_buffers>> buffers_;
};

} // namespace qorlum
