/*
 * Runs a cycle of input buffers from start to stop: notice takes a full buffer, filters it in
 * place, appends it to the recording and queues it again. input_ doubles as the running state, so
 * start, stop and notice all test it before touching the device.
 */
#include "recording/capture.h"

namespace qorlum {

capture::capture(sound_devices& devices, std::filesystem::path recording)
    : devices_(devices), path_(std::move(recording)) {}

capture::~capture() {
    stop();
}

capture_start capture::start(int device, const std::function<void()>& free_device) {
    capture_start result;
    if (running()) {
        return result;
    }
    input_ = devices_.open_input(device, capture_format, *this);
    if (!input_ && free_device) {
        free_device();
        result.freed_device = true;
        input_ = devices_.open_input(device, capture_format, *this);
    }
    if (!input_) {
        return result;
    }
    // The storage gets its full size before the headers take pointers into it and must not be
    // resized while they are queued. It holds 16 x 2048 = 32768 samples, about 3 seconds of sound.
    samples_.assign(static_cast<std::size_t>(capture_buffer_count * capture_buffer_samples), 0);
    for (int k = 0; k < capture_buffer_count; ++k) {
        wave_header& h = headers_[static_cast<std::size_t>(k)];
        h = {};
        h.data = reinterpret_cast<std::uint8_t*>(samples_.data() + k * capture_buffer_samples);
        h.buffer_length = capture_buffer_bytes;
        input_->prepare(h);
        input_->add_buffer(h);
    }
    input_->start();
    recording_.emplace(path_);
    // A fresh state keeps the previous recording's filter memory and histogram out of this one.
    state_ = {};
    buffers_ = 0;
    result.started = true;
    return result;
}

std::optional<captured_recording> capture::stop() {
    if (!running()) {
        return std::nullopt;
    }
    input_->reset();
    for (wave_header& h : headers_) {
        input_->unprepare(h);
        h.flags = 0; // a notice still on its way finds no done flag and is ignored
    }
    // The device goes before the samples, since its headers point into that storage.
    input_.reset();
    samples_.clear();
    samples_.shrink_to_fit();
    captured_recording out;
    out.histogram = state_.histogram;
    out.buffers = buffers_;
    out.whole = recording_->whole();
    out.write_failed = recording_->failed();
    recording_.reset();
    return out;
}

void capture::notice(const wave_notice& n) {
    // running() is tested before input_ is dereferenced, and the handle comparison drops notices
    // that belong to another device handle.
    if (n.kind != notice_kind::input_data || !running() || n.handle != input_->handle() ||
        n.header == nullptr || (n.header->flags & header_done) == 0) {
        return;
    }
    wave_header& h = *n.header;
    input_->unprepare(h);
    std::span<std::int16_t, capture_buffer_samples> buffer(reinterpret_cast<std::int16_t*>(h.data),
                                                           capture_buffer_samples);
    // This rewrites the samples in place, so append stores the filtered sound. Both must finish
    // before add_buffer lets the device overwrite the buffer.
    const std::int8_t level = capture_buffer(state_, buffer);
    ++buffers_;
    recording_->append(buffer);
    h.flags = 0;
    input_->prepare(h);
    input_->add_buffer(h);
    if (on_level) {
        on_level(level); // last: it may stop the capture
    }
}

} // namespace qorlum
