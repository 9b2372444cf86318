/*
 * Keeps a sound device supplied with rendered audio from a fixed ring of buffers, each paired with
 * the header of the same index. The done flag in a header decides whether its buffer may be
 * refilled: opening sets it on idle buffers, and both the idle pass and the notice handler act on
 * marked headers only. Closing clears the flags, so later notices are ignored.
 */
#include "playback/wsc.h"

#include "library/state_blocks.h"
#include "model/program.h"

namespace qorlum {

namespace {

constexpr std::uint16_t notices_left_to_idle = 22;

} // namespace

std::uint32_t output_volume(std::uint8_t level) {
    const std::uint32_t v = std::uint32_t{level} * 65535 / 100;
    // Both 16-bit halves carry the same value: level 50 gives 32767, hence 0x7FFF7FFF. Above 100
    // the value would outgrow its half, so open caps the level first.
    return v * 65536 + v;
}

wsc::wsc(sound_devices& devices, program& p, fill_function fill)
    : devices_(devices), p_(p), fill_(std::move(fill)),
      buffers_(
          std::make_unique<std::array<std::array<std::int16_t, fill_samples>, ring_buffers>>()) {}

wsc::~wsc() {
    close();
}

std::span<std::int16_t, fill_samples> wsc::buffer(int k) {
    return (*buffers_)[static_cast<std::size_t>(k)];
}

bool wsc::open(notice_sink& owner) {
    if (is_open_) {
        close();
    }
    const int device = p_.settings.output_device;
    if (device < 0) {
        // is_open_ stays false here, so idle passes only update the clock.
        return true;
    }
    owner_ = &owner;
    p_.settings.on_hold_level = capped_level(p_.settings.on_hold_level);
    devices_.set_output_volume(device, output_volume(p_.settings.on_hold_level));
    handle_ = devices_.open_output(device, programme_format, owner);
    if (!handle_) {
        return false;
    }
    for (int k = 0; k < ring_buffers; ++k) {
        wave_header& h = headers_[static_cast<std::size_t>(k)];
        h = {};
        h.data = reinterpret_cast<std::uint8_t*>(buffer(k).data());
        h.buffer_length = ring_buffer_bytes;
        // Marked as returned though never queued, so the first idle pass fills buffers 1 to 23.
        h.flags = header_done;
    }
    headers_[0].flags = 0;
    fill_(buffer(0));
    ++refills_;
    handle_->prepare(headers_[0]);
    handle_->write(headers_[0]);
    // Starts at 23, already past the limit of 22, so until the first idle pass the handler refills
    // from the very first notice.
    skip_count_ = ring_buffers - 1;
    is_open_ = true;
    return true;
}

void wsc::fill_and_queue(int k) {
    wave_header& h = headers_[static_cast<std::size_t>(k)];
    fill_(buffer(k));
    ++refills_;
    handle_->prepare(h);
    handle_->write(h);
}

void wsc::idle_refill() {
    p_.update_clock();
    if (!is_open_) {
        return;
    }
    for (int k = 0; k < ring_buffers; ++k) {
        wave_header& h = headers_[static_cast<std::size_t>(k)];
        if (h.flags & header_done) {
            handle_->unprepare(h);
            // With the flag cleared, a notice still pending for this buffer is dropped by
            // buffer_done and not counted.
            h.flags = 0;
            fill_and_queue(k);
        }
    }
    skip_count_ = 0;
}

void wsc::buffer_done(device_handle handle, wave_header* header) {
    (void)handle; // the header's flags tell whether the notice still matters
    if (header == nullptr || !(header->flags & header_done)) {
        return;
    }
    if (skip_count_ < notices_left_to_idle) {
        ++skip_count_;
        return;
    }
    // Close clears every flag of the ring, so a header still marked done belongs to the open
    // ring; anything else is not ours to refill.
    const int k = index_of(header);
    if (k < 0 || !handle_) {
        return;
    }
    handle_->unprepare(*header);
    fill_(buffer(k));
    ++refills_;
    header->flags = 0;
    handle_->prepare(*header);
    handle_->write(*header);
}

int wsc::index_of(const wave_header* header) const {
    for (int k = 0; k < ring_buffers; ++k) {
        if (&headers_[static_cast<std::size_t>(k)] == header) {
            return k;
        }
    }
    return -1;
}

void wsc::close() {
    if (!is_open_) {
        return;
    }
    // Resets the device before the headers are unprepared; handle_.reset() below destroys the
    // device object itself.
    handle_->reset();
    for (wave_header& h : headers_) {
        handle_->unprepare(h);
        h.flags = 0;
    }
    handle_.reset();
    is_open_ = false;
}

} // namespace qorlum
