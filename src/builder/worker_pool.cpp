/*
 * Hands out task numbers from one shared atomic counter, so each number goes to exactly one
 * worker.
 */
#include "worker_pool.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace qorlum::builder {

unsigned default_workers() {
    return std::max(1u, std::thread::hardware_concurrency());
}

void run_tasks(std::size_t count, unsigned workers, const std::function<void(std::size_t)>& task) {
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t i = next++; i < count; i = next++) {
            task(i);
        }
    };
    // The caller counts as a worker: 8 workers for 3 tasks start 2 threads, and no tasks start
    // none.
    const std::size_t extra = std::min<std::size_t>(std::max(1u, workers), count) - (count ? 1 : 0);
    std::vector<std::jthread> threads;
    threads.reserve(extra);
    for (std::size_t t = 0; t < extra; ++t) {
        threads.emplace_back(work);
    }
    // The threads join as the vector is destroyed, while the counter they read still exists.
    work();
}

} // namespace qorlum::builder
