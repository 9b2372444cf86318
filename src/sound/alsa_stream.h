// One ALSA PCM as a device worker uses it: opened for one direction and sample width, mono at
// 11025 Hz, moved by transfers that wait for the device (and give up early when the worker is
// asked to stop) with in-place recovery of underruns and suspends.
//
// When the PCM vanishes (-ENODEV, -EIO, or a recovery that fails or never ends) the stream
// closes it and stands in for it: a transfer then takes the frames' real time (an input gets
// silence), and every few seconds the PCM is opened again, until it is back. Only the worker
// thread that owns the stream calls it.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

struct _snd_pcm;

namespace qorlum {

class alsa_stream {
public:
    using clock = std::chrono::steady_clock;
    // Waits until the time given, or less when the worker is asked to stop (reset, close):
    // then it returns false and the transfer gives up early.
    using waiter = std::function<bool(clock::time_point)>;

    alsa_stream(std::string name, bool output, int bits);
    ~alsa_stream();
    alsa_stream(const alsa_stream&) = delete;
    alsa_stream& operator=(const alsa_stream&) = delete;

    // Opens and configures the PCM; false when it cannot be had in this format.
    bool open();
    // Writes (output) or reads (input) `frames` frames of `data`, or fewer when `wait` says to
    // give up.
    void transfer(std::uint8_t* data, std::size_t frames, const waiter& wait);
    // Discards what ALSA holds and makes the PCM ready for more.
    void drop();

private:
    void vanish();
    void stand_in(std::uint8_t* data, std::size_t frames, const waiter& wait);
    void close_pcm();

    std::string name_;
    bool output_;
    int bits_;
    _snd_pcm* pcm_ = nullptr;
    clock::time_point paced_until_{};
    clock::time_point next_reopen_{};
};

} // namespace qorlum
