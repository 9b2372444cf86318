// A loudness meter that measures on a thread of its own: the builder hands it each block of
// a sound as it is made and goes on with the next while the block is measured. The blocks are
// measured in the order given, so the figures are those of a meter on the caller's thread; at
// most `depth` blocks wait.
#pragma once

#include "loudness_meter.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

namespace qorlum::builder {

class background_meter {
public:
    background_meter();
    ~background_meter(); // stops the thread, measured or not
    background_meter(const background_meter&) = delete;
    background_meter& operator=(const background_meter&) = delete;

    void add(std::span<const std::int8_t> samples);
    // Waits for every block given and gives the meter's result.
    signal::loudness result();

private:
    void measure();

    static constexpr std::size_t depth = 8;
    signal::loudness_meter meter_; // used by the thread only until result()
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::vector<std::int8_t>> waiting_; // under mutex_
    bool busy_ = false;                            // under mutex_: a block is being measured
    bool stopping_ = false;                        // under mutex_
    std::thread thread_;                           // last: starts once the rest is made
};

} // namespace qorlum::builder
