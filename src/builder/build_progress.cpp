#include "build_progress.h"

#include <algorithm>
#include <cstdio>
#include <iostream>

namespace qorlum::builder {

void build_progress::step(const std::string& what, std::size_t sounds, double seconds) {
    std::lock_guard lock(mutex_);
    what_ = what;
    sounds_ = sounds;
    seconds_ = seconds;
    done_ = 0;
    seconds_done_ = 0;
    draw(true);
}

void build_progress::advance(double seconds) {
    std::lock_guard lock(mutex_);
    seconds_done_ += seconds;
    draw(false);
}

void build_progress::sound_done() {
    std::lock_guard lock(mutex_);
    ++done_;
    draw(true); // a few times a build: every count is seen, the last one too
}

std::string build_progress::line() const {
    std::string text = what_ + ": " + std::to_string(done_) + " of " + std::to_string(sounds_);
    if (seconds_ > 0) {
        char buf[80];
        std::snprintf(buf, sizeof buf, ", %.0f of %.0f s of audio",
                      std::min(seconds_done_, seconds_), seconds_);
        text += buf;
    }
    return text;
}

// At most a few redraws a second: the progress must not cost the build.
void build_progress::draw(bool force) {
    if (!shown_) {
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    if (!force && now - last_ < std::chrono::milliseconds(200)) {
        return;
    }
    last_ = now;
    std::cerr << "\r\033[K" << line() << std::flush;
    drawn_ = true;
}

void build_progress::clear() {
    std::lock_guard lock(mutex_);
    if (drawn_) {
        std::cerr << "\r\033[K" << std::flush;
        drawn_ = false;
    }
}

} // namespace qorlum::builder
