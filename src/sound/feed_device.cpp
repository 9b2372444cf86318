#include "feed_device.h"

#include "feed_resampler.h"

#include "platform/queued_buffers.h"
#include "platform/software_volume.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace qorlum::tool {

namespace {

using clock = std::chrono::steady_clock;
constexpr std::int64_t programme_rate = 11025;
// A write waits for room in the pipe at most this long before it looks whether to stop.
constexpr int write_poll_ms = 200;

// Points into the owner's buffer, which is not copied until the job's turn comes; `ticket` ties it
// to its entry in the notice queue.
struct job {
    std::uint8_t* data;
    std::uint32_t length;
    std::uint64_t ticket;
};

} // namespace

// What the devices and their open output share: the descriptor, the volume, whether the
// reader has gone.
struct feed_devices::shared {
    feed_settings settings;
    std::function<void(int)> ended;
    std::function<void(const std::string&)> log;
    std::atomic<std::uint32_t> volume{full_volume};
    std::atomic<bool> gone{false};
};

namespace {

class feed_out final : public wave_out {
public:
    feed_out(host& h, std::shared_ptr<feed_devices::shared> s, signal::feed_resampler resampler,
             std::unique_ptr<signal::feed_encoder> encoder, notice_sink& sink)
        : host_(h), shared_(std::move(s)), resampler_(std::move(resampler)),
          encoder_(std::move(encoder)),
          queue_(make_queued_buffers(h, notice_kind::output_done, handle(), sink)),
          weak_queue_(queue_) {
        thread_ = std::thread([this] { run(); });
    }

    ~feed_out() override {
        {
            // Set under the lock, so the worker cannot miss it between testing `quit_` and going
            // to sleep.
            std::lock_guard lock(mutex_);
            quit_ = true;
            jobs_.clear();
        }
        cv_.notify_all();
        // May wait up to `write_poll_ms` when the worker is polling a full pipe. The queue is
        // closed only after this, once the worker can no longer report to it.
        thread_.join();
        queue_->close();
    }

    bool prepare(wave_header& h) override { return prepare_header(h); }
    bool unprepare(wave_header& h) override { return unprepare_header(*queue_, h); }

    bool write(wave_header& h) override {
        if (!can_queue(*queue_, h)) {
            return false;
        }
        push({h.data, h.buffer_length, queue_->queue(h)});
        return true;
    }

    bool reset() override {
        std::deque<job> back;
        {
            std::lock_guard lock(mutex_);
            // Once this lock is released the worker no longer reads the owner's memory: it copies
            // a job's samples under the same lock. A job already taken is still written out from
            // that copy.
            back.swap(jobs_);
        }
        cv_.notify_all();
        queue_->hand_back_all([](std::uint64_t) { return std::uint32_t{0}; });
        return true;
    }

private:
    void push(const job& j) {
        std::lock_guard lock(mutex_);
        jobs_.push_back(j);
        cv_.notify_all();
    }

    void run() {
        std::vector<std::int16_t> samples;
        std::vector<std::int16_t> converted;
        std::string bytes;
        std::int64_t played = 0;  // programme samples written (or dropped) so far
        std::int64_t dropped = 0; // programme samples of the run of late buffers not written
        const clock::time_point start = clock::now();
        std::unique_lock lock(mutex_);
        while (!quit_) {
            if (jobs_.empty()) {
                cv_.wait(lock);
                continue;
            }
            const job j = jobs_.front();
            // Its time: once the samples before it, less the lead, have been heard.
            const auto due =
                start + std::chrono::microseconds(
                            std::max<std::int64_t>(played - shared_->settings.lead_samples, 0) *
                            1000000 / programme_rate);
            if (cv_.wait_until(lock, due, [&] {
                    return quit_ || jobs_.empty() || jobs_.front().ticket != j.ticket;
                })) {
                continue; // stopped or reset meanwhile
            }
            jobs_.pop_front();
            const bool late =
                clock::now() - due > std::chrono::milliseconds(shared_->settings.late_limit_ms);
            if (!late) {
                reader_stalled_ = false;
            }
            if (late && reader_stalled_) {
                // Too late to be heard at its time: handed back as played, unwritten.
                dropped += static_cast<std::int64_t>(j.length / 2);
                played += static_cast<std::int64_t>(j.length / 2);
                lock.unlock();
                queued_buffers::finished(host_, weak_queue_, j.ticket, j.length);
                lock.lock();
                continue;
            }
            if (dropped > 0) {
                tell_dropped(dropped);
                dropped = 0;
            }
            samples.resize(j.length / 2);
            apply_volume(j.data, reinterpret_cast<std::uint8_t*>(samples.data()),
                         samples.size() * 2, 16,
                         mono_volume(shared_->volume.load(std::memory_order_relaxed)));
            lock.unlock();
            played += static_cast<std::int64_t>(samples.size());
            if (!shared_->gone.load()) {
                converted.clear();
                resampler_.convert(samples, converted);
                bytes.clear();
                if (!encoder_->encode(converted, bytes)) {
                    end(EIO);
                } else {
                    put(bytes);
                }
            }
            queued_buffers::finished(host_, weak_queue_, j.ticket, j.length);
            lock.lock();
        }
    }

    // Writes all of `bytes` unless the reader goes or the device is stopped.
    void put(const std::string& bytes) {
        std::size_t done = 0;
        while (done < bytes.size() && !shared_->gone.load()) {
            pollfd p{shared_->settings.fd, POLLOUT, 0};
            const int ready = ::poll(&p, 1, write_poll_ms);
            {
                std::lock_guard lock(mutex_);
                if (quit_) {
                    return;
                }
            }
            if (ready < 0 && errno != EINTR) {
                end(errno);
                return;
            }
            if (ready == 0) {
                reader_stalled_ = true; // a whole wait with no room: the reader took nothing
            }
            if (ready <= 0) {
                continue;
            }
            if (p.revents & (POLLERR | POLLHUP)) {
                end(EPIPE);
                return;
            }
            // At most a pipe's atomic size, which a pipe that polled writable takes whole.
            const std::size_t n = std::min<std::size_t>(bytes.size() - done, PIPE_BUF);
            const ssize_t put = ::write(shared_->settings.fd, bytes.data() + done, n);
            if (put < 0) {
                if (errno == EINTR || errno == EAGAIN) {
                    continue;
                }
                end(errno);
                return;
            }
            done += static_cast<std::size_t>(put);
        }
    }

    void tell_dropped(std::int64_t samples) {
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.1f",
                      static_cast<double>(samples) / static_cast<double>(programme_rate));
        const std::string line = std::string("the reader fell behind; dropped ") + seconds +
                                 " s of the programme to keep with the clock";
        std::weak_ptr<feed_devices::shared> s = shared_;
        host_.post([s, line] {
            if (auto held = s.lock(); held && held->log) {
                held->log(line);
            }
        });
    }

    // The exchange lets only the first failure through, whichever output meets it. The posted call
    // holds the shared state weakly, so it does nothing if the devices are gone by the time it
    // runs. A closed pipe is passed on as 0, other errors as their errno value.
    void end(int error) {
        if (shared_->gone.exchange(true)) {
            return;
        }
        std::weak_ptr<feed_devices::shared> s = shared_;
        host_.post([s, error] {
            if (auto held = s.lock(); held && held->ended) {
                held->ended(error == EPIPE ? 0 : error);
            }
        });
    }

    host& host_;
    std::shared_ptr<feed_devices::shared> shared_;
    signal::feed_resampler resampler_;
    std::unique_ptr<signal::feed_encoder> encoder_;
    std::shared_ptr<queued_buffers> queue_;
    const std::weak_ptr<queued_buffers> weak_queue_;

    std::mutex mutex_; // guards jobs_ and quit_, shared by the owner and the worker
    std::condition_variable cv_;
    std::deque<job> jobs_;
    bool quit_ = false;
    std::thread thread_;
    // The worker's own: the reader left the pipe full for a whole wait since the feed was last
    // on time. Only then is lateness the reader's, and dropped; a feed late because the machine
    // was busy catches up instead, so a reader that kept reading loses nothing.
    bool reader_stalled_ = false;
};

// A pipe holds 64 KiB unless told otherwise, 4 s of 8000 Hz linear: a stalled reader would
// find all of it waiting. Room for the lead is enough; the kernel rounds up to whole pages.
void fit_pipe(const feed_settings& s) {
    const std::int64_t bytes_per_second =
        static_cast<std::int64_t>(s.rate) * (s.format == signal::feed_format::slin ? 2 : 1);
    const std::int64_t lead_bytes = s.lead_samples * bytes_per_second / programme_rate;
    ::fcntl(s.fd, F_SETPIPE_SZ, static_cast<int>(lead_bytes)); // not a pipe: nothing to fit
}

} // namespace

feed_devices::feed_devices(host& h, feed_settings settings, std::function<void(int)> ended,
                           std::function<void(const std::string&)> log)
    : host_(h), shared_(std::make_shared<shared>()) {
    shared_->settings = settings;
    shared_->ended = std::move(ended);
    shared_->log = std::move(log);
    fit_pipe(settings);
}

feed_devices::~feed_devices() = default;

std::unique_ptr<wave_out> feed_devices::open_output(int id, const wave_format& f,
                                                    notice_sink& sink) {
    if (id != 0 || f != programme_format || shared_->gone.load()) {
        return nullptr;
    }
    std::string why;
    auto resampler = signal::feed_resampler::make(shared_->settings.rate, why);
    auto encoder =
        signal::feed_encoder::make(shared_->settings.format, shared_->settings.rate, why);
    if (!resampler || !encoder) {
        return nullptr;
    }
    return std::make_unique<feed_out>(host_, shared_, std::move(*resampler), std::move(encoder),
                                      sink);
}

bool feed_devices::set_output_volume(int id, std::uint32_t volume) {
    if (id != 0) {
        return false;
    }
    // Heard from the next job the worker takes; samples already copied keep the old volume.
    shared_->volume.store(volume);
    return true;
}

} // namespace qorlum::tool
