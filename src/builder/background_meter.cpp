/*
 * Passes sample blocks from the caller to one measuring thread through a bounded queue. Adding
 * copies the block in and waits while the queue is full; the thread takes the oldest block and
 * measures it with the mutex released, so more can be queued meanwhile. One condition variable
 * serves all three waits, hence notify_all throughout.
 */
#include "background_meter.h"

namespace qorlum::builder {

background_meter::background_meter() : thread_([this] { measure(); }) {}

background_meter::~background_meter() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void background_meter::add(std::span<const std::int8_t> samples) {
    if (samples.empty()) {
        return;
    }
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return waiting_.size() < depth; });
    waiting_.emplace_back(samples.begin(), samples.end());
    changed_.notify_all();
}

signal::loudness background_meter::result() {
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return waiting_.empty() && !busy_; });
    }
    return meter_.result(); // the thread waits for a block: the meter is the caller's now
}

void background_meter::measure() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return stopping_ || !waiting_.empty(); });
        if (stopping_) {
            return;
        }
        std::vector<std::int8_t> block = std::move(waiting_.front());
        waiting_.pop_front();
        // Set under the same lock as the pop: otherwise result() could find the queue empty and
        // read the meter while this block is still being measured.
        busy_ = true;
        changed_.notify_all();
        lock.unlock();
        meter_.add(std::span<const std::int8_t>(block));
        lock.lock();
        busy_ = false;
        changed_.notify_all();
    }
}

} // namespace qorlum::builder
