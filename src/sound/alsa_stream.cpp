#include "alsa_stream.h"

#include <alsa/asoundlib.h>

#include <cerrno>
#include <cstring>

namespace qorlum {

namespace {

constexpr unsigned rate = 11025;
// ALSA's buffer: long, so the worker wakes rarely and rides out a busy moment; a reset drops
// what it holds, so its length is never heard as delay.
constexpr unsigned latency_us = 500000;
constexpr auto reopen_interval = std::chrono::seconds(3);
// Recoveries in a row without one frame moved before the device counts as gone.
constexpr int max_recoveries = 8;
// How long a transfer waits for room (or data) before it looks whether a reset or a close wants
// it to give up.
constexpr int wait_slice_ms = 100;

} // namespace

alsa_stream::alsa_stream(std::string name, bool output, int bits)
    : name_(std::move(name)), output_(output), bits_(bits) {}

alsa_stream::~alsa_stream() {
    close_pcm();
}

void alsa_stream::close_pcm() {
    if (pcm_) {
        snd_pcm_close(pcm_);
        pcm_ = nullptr;
    }
}

bool alsa_stream::open() {
    close_pcm();
    snd_pcm_t* pcm = nullptr;
    const auto dir = output_ ? SND_PCM_STREAM_PLAYBACK : SND_PCM_STREAM_CAPTURE;
    // Non-blocking: a busy card refuses the open instead of holding the caller until it is free,
    // and a transfer waits in slices it can give up (see `transfer`).
    if (snd_pcm_open(&pcm, name_.c_str(), dir, SND_PCM_NONBLOCK) < 0) {
        return false;
    }
    const auto format = bits_ == 8 ? SND_PCM_FORMAT_U8 : SND_PCM_FORMAT_S16;
    if (snd_pcm_set_params(pcm, format, SND_PCM_ACCESS_RW_INTERLEAVED, 1, rate, 1, latency_us) <
        0) {
        snd_pcm_close(pcm);
        return false;
    }
    pcm_ = pcm;
    return true;
}

void alsa_stream::drop() {
    if (pcm_) {
        snd_pcm_drop(pcm_);
        snd_pcm_prepare(pcm_);
    }
}

void alsa_stream::vanish() {
    close_pcm();
    paced_until_ = clock::now();
    next_reopen_ = paced_until_ + reopen_interval;
}

void alsa_stream::stand_in(std::uint8_t* data, std::size_t frames, const waiter& wait) {
    if (!output_) {
        std::memset(data, bits_ == 8 ? 128 : 0, frames * static_cast<std::size_t>(bits_ / 8));
    }
    const auto now = clock::now();
    if (paced_until_ < now - std::chrono::seconds(1)) {
        paced_until_ = now; // a long stall of the owner is not made up for with a burst
    }
    paced_until_ += std::chrono::microseconds(frames * 1000000 / rate);
    if (!wait(paced_until_)) {
        return;
    }
    if (clock::now() >= next_reopen_ && !open()) {
        next_reopen_ = clock::now() + reopen_interval;
    }
}

void alsa_stream::transfer(std::uint8_t* data, std::size_t frames, const waiter& wait) {
    if (!pcm_) {
        stand_in(data, frames, wait);
        return;
    }
    const std::size_t frame_bytes = static_cast<std::size_t>(bits_ / 8);
    int recoveries = 0;
    while (frames > 0) {
        const snd_pcm_sframes_t n =
            output_ ? snd_pcm_writei(pcm_, data, frames) : snd_pcm_readi(pcm_, data, frames);
        if (n >= 0) {
            data += static_cast<std::size_t>(n) * frame_bytes;
            frames -= static_cast<std::size_t>(n);
            recoveries = 0;
            continue;
        }
        const int err = static_cast<int>(n);
        if (err == -EAGAIN) {
            // A device that stops taking frames (a hung sound server) must not hold a reset or
            // a close: they wake `wait`, which answers false once asked.
            snd_pcm_wait(pcm_, wait_slice_ms);
            if (!wait(clock::now())) {
                return;
            }
            continue;
        }
        if (err == -ENODEV || err == -EIO || ++recoveries > max_recoveries ||
            snd_pcm_recover(pcm_, err, 1) < 0) {
            vanish();
            stand_in(data, frames, wait);
            return;
        }
    }
}

} // namespace qorlum
