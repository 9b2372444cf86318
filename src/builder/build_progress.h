// The progress of a pack build on a terminal: one line on stderr that the next output
// overwrites, with the step, how many of its sounds are done and how many seconds of their
// audio. The workers report from their own threads; the line is drawn at most a few times a
// second, so the progress costs the build nothing. Off a terminal nothing is drawn at all.
#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>

namespace qorlum::builder {

class build_progress {
public:
    explicit build_progress(bool shown) : shown_(shown) {}
    ~build_progress() { clear(); }
    build_progress(const build_progress&) = delete;
    build_progress& operator=(const build_progress&) = delete;

    // A step of `sounds` sounds holding `seconds` of audio (0: not known yet).
    void step(const std::string& what, std::size_t sounds, double seconds);
    // From any thread: seconds of audio done, a sound done.
    void advance(double seconds);
    void sound_done();
    // Takes the line off the terminal before other output.
    void clear();

    // The line as it is drawn: "making sounds: 3 of 7, 812 of 3720 s of audio".
    std::string line() const;

private:
    void draw(bool force); // under mutex_

    bool shown_;
    mutable std::mutex mutex_;
    std::string what_;
    std::size_t sounds_ = 0, done_ = 0;
    double seconds_ = 0, seconds_done_ = 0;
    std::chrono::steady_clock::time_point last_{};
    bool drawn_ = false;
};

} // namespace qorlum::builder
