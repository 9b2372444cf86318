// One ALSA PCM as a device worker uses it: opened for one direction and sample width, mono at
// 11025 Hz, moved by transfers that sleep on the PCM's poll descriptors until ALSA can take (or
// give) a whole period, with in-place recovery of underruns and suspends. A transfer has no
// timeout: it wakes only when the device needs it or when `interrupt` asks it to look whether
// a reset or a close wants it to give up.
//
// When the PCM vanishes (-ENODEV, -EIO, or a recovery that fails or never ends) the stream
// closes it and stands in for it: a transfer then takes the frames' real time (an input gets
// silence), and every few seconds the PCM is opened again, until it is back. Only the worker
// thread that owns the stream calls it, except for `interrupt`. The stream says each change
// (gone, back) through its `presence` function, on the worker's thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <poll.h>
#include <string>
#include <vector>

struct _snd_pcm;

namespace qorlum {
struct alsa_functions;
}

namespace qorlum {

class alsa_stream {
public:
    using clock = std::chrono::steady_clock;
    // Asked after every interrupt: true when the transfer is to give up (a reset, a close).
    using cancelled = std::function<bool()>;

    // The frames an output moves per wake-up: ALSA's period, and the chunk a worker hands over
    // (a whole buffer of the wave output's ring, about 0.37 s).
    static constexpr std::size_t output_period_frames = 4096;

    // Told false when the open PCM vanished and true when it is open again; may be empty.
    using presence = std::function<void(bool there)>;

    alsa_stream(std::string name, bool output, int bits);
    ~alsa_stream();
    alsa_stream(const alsa_stream&) = delete;
    alsa_stream& operator=(const alsa_stream&) = delete;

    // Set before the worker that owns the stream starts.
    void tell_presence(presence told) { told_ = std::move(told); }

    // Opens and configures the PCM; false when it cannot be had in this format.
    bool open();
    // Writes (output) or reads (input) `frames` frames of `data`, or fewer when `stop` says to
    // give up.
    void transfer(std::uint8_t* data, std::size_t frames, const cancelled& stop);
    // Discards what ALSA holds and makes the PCM ready for more.
    void drop();
    // Wakes the transfer that waits, from any thread; a wake-up with no transfer waiting is
    // kept for the next wait, which then asks `stop` once and sleeps on.
    void interrupt();

private:
    bool configure(_snd_pcm* pcm) const;
    // Sleeps until the PCM is ready (or has failed): false when `stop` says to give up.
    bool wait_for_device(const cancelled& stop);
    // Sleeps until `until`: false when `stop` says to give up first.
    bool sleep_until(clock::time_point until, const cancelled& stop);
    bool take_interrupt(const pollfd& fd, const cancelled& stop);
    void vanish();
    void stand_in(std::uint8_t* data, std::size_t frames, const cancelled& stop);
    void close_pcm();

    std::string name_;
    bool output_;
    presence told_;
    int bits_;
    const alsa_functions* lib_ = nullptr; // libasound, from the first open that loads it
    _snd_pcm* pcm_ = nullptr;
    int wake_fd_ = -1;        // eventfd written by `interrupt`
    std::vector<pollfd> fds_; // the PCM's poll descriptors, then wake_fd_
    int idle_wakeups_ = 0;    // ready wake-ups in a row that moved no frame
    clock::time_point paced_until_{};
    clock::time_point next_reopen_{};
};

} // namespace qorlum
