#include "message_playback.h"

namespace qorlum::ui {

namespace {

// The buffers' block, with the two bytes to spare that the wave block always had.
constexpr std::size_t block_bytes = playback_buffer_count * playback_buffer_bytes + 2;

} // namespace

message_playback::message_playback(sound_devices& devices) : devices_(devices) {}

message_playback::~message_playback() {
    stop();
}

playback_start message_playback::start(const std::filesystem::path& sound, int device,
                                       const std::function<void()>& free_device) {
    playback_start result;
    if (running()) {
        return result;
    }
    file_ = raw_file::open_read(sound);
    if (!file_) {
        return result;
    }
    output_ = devices_.open_output(device, record_playback_format, *this);
    if (!output_ && free_device) {
        free_device();
        result.freed_device = true;
        output_ = devices_.open_output(device, record_playback_format, *this);
    }
    if (!output_) {
        file_.close();
        result.device_failed = true;
        return result;
    }
    block_.assign(block_bytes, 0);
    for (std::size_t k = 0; k < headers_.size(); ++k) {
        headers_[k] = {};
        headers_[k].data = block_.data() + k * playback_buffer_bytes;
        fill_and_write(headers_[k]);
    }
    result.started = true;
    return result;
}

void message_playback::fill_and_write(wave_header& h) {
    const std::size_t got = file_.read({h.data, playback_buffer_bytes});
    h.buffer_length = static_cast<std::uint32_t>(got);
    // Stored sounds are signed; the device takes unsigned bytes with 128 as silence.
    for (std::uint32_t i = 0; i < playback_buffer_bytes; ++i) {
        h.data[i] = static_cast<std::uint8_t>(h.data[i] + 128);
    }
    output_->prepare(h);
    output_->write(h);
}

void message_playback::notice(const wave_notice& n) {
    // The device's own notices (lost, back) carry no buffer: the playback of one message
    // goes on at the pace its buffers come back, heard or not.
    if (n.kind != notice_kind::output_done || !output_ || n.handle != output_->handle() ||
        n.header == nullptr || (n.header->flags & header_done) == 0) {
        return;
    }
    wave_header& h = *n.header;
    output_->unprepare(h);
    h.flags = 0;
    // Buffers come back in the order written, so the first short one is the last that held
    // sound (a sound of whole buffers ends with the empty one after it).
    if (h.buffer_length < playback_buffer_bytes) {
        if (on_end) {
            on_end();
        }
        return;
    }
    fill_and_write(h);
}

void message_playback::stop() {
    if (!output_) {
        return;
    }
    output_->reset();
    for (wave_header& h : headers_) {
        output_->unprepare(h);
        h.flags = 0;
    }
    output_.reset();
    file_.close();
    block_.clear();
    block_.shrink_to_fit();
}

} // namespace qorlum::ui
