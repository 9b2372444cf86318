// An audio file read ahead on a thread of its own: while the builder levels, measures and
// encodes one block, the next ones are already being decoded and resampled. The blocks are
// exactly those audio_reader gives, in the same order, so the result does not change; at most
// `depth` blocks wait, so memory stays a few blocks whatever the file's length.
#pragma once

#include "audio_input.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <variant>
#include <vector>

namespace qorlum::builder {

class prefetched_audio {
public:
    // Opens the file (failing as audio_reader::open does) and starts reading ahead.
    static std::variant<std::unique_ptr<prefetched_audio>, signal::audio_error>
    open(const std::filesystem::path& path);
    ~prefetched_audio(); // stops the reader thread, whatever it was doing

    // As audio_reader::next: the next block in `out`, empty only at the end.
    std::optional<signal::audio_error> next(std::vector<float>& out);

private:
    explicit prefetched_audio(signal::audio_reader reader);
    void read_ahead();

    static constexpr std::size_t depth = 4;
    signal::audio_reader reader_; // used by the reader thread only, once it runs
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::vector<float>> ready_;       // under mutex_
    std::optional<signal::audio_error> failure_; // under mutex_: after the blocks before it
    bool finished_ = false;                      // under mutex_: the reader gave its last block
    bool stopping_ = false;                      // under mutex_
    std::thread thread_;                         // last: starts once everything above is made
};

} // namespace qorlum::builder
