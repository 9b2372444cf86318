/*
 * Passes blocks from a reader thread to the caller through a short queue, with one condition
 * variable signalling both room and new blocks, and reports the end or a failure once the queue is
 * empty.
 */
#include "prefetched_audio.h"

namespace qorlum::builder {

std::variant<std::unique_ptr<prefetched_audio>, signal::audio_error>
prefetched_audio::open(const std::filesystem::path& path) {
    auto opened = signal::audio_reader::open(path);
    if (auto* err = std::get_if<signal::audio_error>(&opened)) {
        return *err;
    }
    return std::unique_ptr<prefetched_audio>(
        new prefetched_audio(std::move(std::get<signal::audio_reader>(opened))));
}

prefetched_audio::prefetched_audio(signal::audio_reader reader)
    : reader_(std::move(reader)), thread_([this] { read_ahead(); }) {}

prefetched_audio::~prefetched_audio() {
    {
        // Set under the mutex, so the reader cannot miss it between testing its wait condition and
        // going to sleep.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void prefetched_audio::read_ahead() {
    for (;;) {
        std::vector<float> block;
        // Decoded outside the lock, so the caller can take blocks meanwhile; with four queued, a
        // fifth is held here until there is room.
        auto err = reader_.next(block);
        std::unique_lock lock(mutex_);
        if (err || block.empty()) {
            failure_ = err;
            finished_ = true;
            changed_.notify_all();
            return;
        }
        changed_.wait(lock, [&] { return stopping_ || ready_.size() < depth; });
        if (stopping_) {
            return;
        }
        ready_.push_back(std::move(block));
        changed_.notify_all();
    }
}

std::optional<signal::audio_error> prefetched_audio::next(std::vector<float>& out) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !ready_.empty() || finished_; });
    if (!ready_.empty()) {
        out = std::move(ready_.front());
        ready_.pop_front();
        changed_.notify_all();
        return std::nullopt;
    }
    out.clear();
    return failure_;
}

} // namespace qorlum::builder
