#include "alsa_stream.h"

#include "alsa_library.h"

#include <cerrno>
#include <cstring>
#include <sys/eventfd.h>
#include <unistd.h>

namespace qorlum {

namespace {

constexpr unsigned rate = 11025;
// An output's buffer in periods, about 0.74 s: the worker is woken with a period still to play,
// so a busy moment is ridden out; a reset drops what it holds, so its length is never heard as
// delay (a volume change is, by at most that much).
constexpr unsigned output_periods = 2;
// An input's buffer, as ALSA chooses its periods for it.
constexpr unsigned input_latency_us = 500000;
constexpr auto reopen_interval = std::chrono::seconds(3);
// Recoveries in a row without one frame moved before the device counts as gone.
constexpr int max_recoveries = 8;
// Wake-ups in a row that said the PCM was ready and then moved nothing: a PCM whose descriptors
// stay ready without taking frames would otherwise spin the worker; it counts as gone.
constexpr int max_idle_wakeups = 64;

} // namespace

alsa_stream::alsa_stream(std::string name, bool output, int bits)
    : name_(std::move(name)), output_(output), bits_(bits),
      wake_fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

alsa_stream::~alsa_stream() {
    close_pcm();
    if (wake_fd_ >= 0) {
        ::close(wake_fd_);
    }
}

void alsa_stream::close_pcm() {
    if (pcm_) {
        lib_->snd_pcm_close(pcm_);
        pcm_ = nullptr;
    }
    fds_.clear();
}

// An output gets periods of its own size, so each wake-up writes one whole chunk; an input keeps
// the periods ALSA picks for half a second.
bool alsa_stream::configure(snd_pcm_t* pcm) const {
    const auto format = bits_ == 8 ? SND_PCM_FORMAT_U8 : SND_PCM_FORMAT_S16;
    if (!output_) {
        return lib_->snd_pcm_set_params(pcm, format, SND_PCM_ACCESS_RW_INTERLEAVED, 1, rate, 1,
                                        input_latency_us) == 0;
    }
    std::vector<unsigned char> hw_room(lib_->snd_pcm_hw_params_sizeof());
    auto* hw = reinterpret_cast<snd_pcm_hw_params_t*>(hw_room.data());
    unsigned exact_rate = rate;
    snd_pcm_uframes_t period = output_period_frames;
    snd_pcm_uframes_t buffer = output_period_frames * output_periods;
    if (lib_->snd_pcm_hw_params_any(pcm, hw) < 0 ||
        lib_->snd_pcm_hw_params_set_rate_resample(pcm, hw, 1) < 0 ||
        lib_->snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED) < 0 ||
        lib_->snd_pcm_hw_params_set_format(pcm, hw, format) < 0 ||
        lib_->snd_pcm_hw_params_set_channels(pcm, hw, 1) < 0 ||
        lib_->snd_pcm_hw_params_set_rate(pcm, hw, exact_rate, 0) < 0 ||
        lib_->snd_pcm_hw_params_set_period_size_near(pcm, hw, &period, nullptr) < 0 ||
        lib_->snd_pcm_hw_params_set_buffer_size_near(pcm, hw, &buffer) < 0 ||
        lib_->snd_pcm_hw_params(pcm, hw) < 0) {
        return false;
    }
    lib_->snd_pcm_get_params(pcm, &buffer, &period);
    std::vector<unsigned char> sw_room(lib_->snd_pcm_sw_params_sizeof());
    auto* sw = reinterpret_cast<snd_pcm_sw_params_t*>(sw_room.data());
    // Playing starts once the buffer is full; the worker is woken when a whole period is free.
    return lib_->snd_pcm_sw_params_current(pcm, sw) == 0 &&
           lib_->snd_pcm_sw_params_set_start_threshold(pcm, sw, buffer / period * period) == 0 &&
           lib_->snd_pcm_sw_params_set_avail_min(pcm, sw, period) == 0 &&
           lib_->snd_pcm_sw_params(pcm, sw) == 0;
}

bool alsa_stream::open() {
    close_pcm();
    snd_pcm_t* pcm = nullptr;
    const auto dir = output_ ? SND_PCM_STREAM_PLAYBACK : SND_PCM_STREAM_CAPTURE;
    // Non-blocking: a busy card refuses the open instead of holding the caller until it is free,
    // and a transfer waits on poll, where an interrupt can reach it (see `transfer`).
    if (!lib_) {
        lib_ = alsa_library(); // loaded by the first open, tried again by later ones
    }
    if (!lib_ || wake_fd_ < 0 ||
        lib_->snd_pcm_open(&pcm, name_.c_str(), dir, SND_PCM_NONBLOCK) < 0) {
        return false;
    }
    const int count = lib_->snd_pcm_poll_descriptors_count(pcm);
    if (!configure(pcm) || count <= 0) {
        lib_->snd_pcm_close(pcm);
        return false;
    }
    fds_.assign(static_cast<std::size_t>(count) + 1, pollfd{});
    if (lib_->snd_pcm_poll_descriptors(pcm, fds_.data(), static_cast<unsigned>(count)) != count) {
        lib_->snd_pcm_close(pcm);
        fds_.clear();
        return false;
    }
    fds_.back() = pollfd{wake_fd_, POLLIN, 0};
    pcm_ = pcm;
    idle_wakeups_ = 0;
    return true;
}

void alsa_stream::drop() {
    if (pcm_) {
        lib_->snd_pcm_drop(pcm_);
        lib_->snd_pcm_prepare(pcm_);
    }
}

void alsa_stream::interrupt() {
    const std::uint64_t one = 1;
    (void)!::write(wake_fd_, &one, sizeof one);
}

// Clears the interrupt, then asks: an interrupt that comes after the clearing wakes the next
// poll, so none is lost.
bool alsa_stream::take_interrupt(const pollfd& fd, const cancelled& stop) {
    if (!(fd.revents & POLLIN)) {
        return true;
    }
    std::uint64_t count = 0;
    (void)!::read(wake_fd_, &count, sizeof count);
    return !stop();
}

bool alsa_stream::wait_for_device(const cancelled& stop) {
    for (;;) {
        for (auto& fd : fds_) {
            fd.revents = 0;
        }
        if (::poll(fds_.data(), fds_.size(), -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return true; // the transfer's next call says what is wrong
        }
        if (!take_interrupt(fds_.back(), stop)) {
            return false;
        }
        unsigned short revents = 0;
        const auto pcm_fds = static_cast<unsigned>(fds_.size() - 1);
        if (lib_->snd_pcm_poll_descriptors_revents(pcm_, fds_.data(), pcm_fds, &revents) < 0 ||
            (revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
            return true;
        }
        if ((revents & (output_ ? POLLOUT : POLLIN)) != 0) {
            return true;
        }
        // Woken by the interrupt alone, or by a plugin's descriptor that is not ready yet.
    }
}

bool alsa_stream::sleep_until(clock::time_point until, const cancelled& stop) {
    pollfd fd{wake_fd_, POLLIN, 0};
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - clock::now());
        if (left.count() <= 0) {
            return !stop();
        }
        fd.revents = 0;
        if (::poll(&fd, 1, static_cast<int>(left.count())) > 0 && !take_interrupt(fd, stop)) {
            return false;
        }
    }
}

void alsa_stream::vanish() {
    close_pcm();
    paced_until_ = clock::now();
    next_reopen_ = paced_until_ + reopen_interval;
    if (told_) {
        told_(false);
    }
}

void alsa_stream::stand_in(std::uint8_t* data, std::size_t frames, const cancelled& stop) {
    if (!output_) {
        std::memset(data, bits_ == 8 ? 128 : 0, frames * static_cast<std::size_t>(bits_ / 8));
    }
    const auto now = clock::now();
    if (paced_until_ < now - std::chrono::seconds(1)) {
        paced_until_ = now; // a long stall of the owner is not made up for with a burst
    }
    paced_until_ += std::chrono::microseconds(frames * 1000000 / rate);
    if (!sleep_until(paced_until_, stop)) {
        return;
    }
    if (clock::now() < next_reopen_) {
        return;
    }
    if (!open()) {
        next_reopen_ = clock::now() + reopen_interval;
    } else if (told_) {
        told_(true);
    }
}

void alsa_stream::transfer(std::uint8_t* data, std::size_t frames, const cancelled& stop) {
    if (!pcm_) {
        stand_in(data, frames, stop);
        return;
    }
    const std::size_t frame_bytes = static_cast<std::size_t>(bits_ / 8);
    int recoveries = 0;
    while (frames > 0) {
        const snd_pcm_sframes_t n = output_ ? lib_->snd_pcm_writei(pcm_, data, frames)
                                            : lib_->snd_pcm_readi(pcm_, data, frames);
        if (n > 0) {
            data += static_cast<std::size_t>(n) * frame_bytes;
            frames -= static_cast<std::size_t>(n);
            recoveries = 0;
            idle_wakeups_ = 0;
            continue;
        }
        const int err = n == 0 ? -EAGAIN : static_cast<int>(n);
        if (err == -EAGAIN && ++idle_wakeups_ <= max_idle_wakeups) {
            // A device that stops taking frames (a hung sound server) must not hold a reset or
            // a close: they interrupt the wait, which then gives up.
            if (!wait_for_device(stop)) {
                return;
            }
            continue;
        }
        if (err == -EAGAIN || err == -ENODEV || err == -EIO || ++recoveries > max_recoveries ||
            lib_->snd_pcm_recover(pcm_, err, 1) < 0) {
            vanish();
            stand_in(data, frames, stop);
            return;
        }
    }
}

} // namespace qorlum
