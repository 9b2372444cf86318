// What `pack build` tells its user: a line per sound with its loudness and peak before and
// after, the gain and what the limiter did; a last line with what was made; and, on a
// terminal only, a progress line on stderr that the next output overwrites.
#pragma once

#include "pack_maker.h"

#include <chrono>
#include <iosfwd>
#include <string>

namespace qorlum::tool {

// "welcome.wav (speech): -26.8 LUFS, peak -9.1 dBTP -> -16.0 LUFS, peak -1.6 dBTP; gain
// +10.8 dB, limiter off; 8-bit noise -48.2 dBFS"
std::string sound_report_line(const made_sound& made);

class build_progress {
public:
    explicit build_progress(bool shown) : shown_(shown) {}
    ~build_progress() { clear(); }

    void reading(const std::string& name);
    void making(std::size_t job, std::size_t jobs, const std::string& name);
    void fraction(double done);
    void clear();

private:
    void draw(bool force);

    bool shown_;
    std::string label_;
    double done_ = -1;
    std::chrono::steady_clock::time_point last_{};
    bool drawn_ = false;
};

// "pack build: 7 entries, 6 sounds, 123456 bytes in 1.2 s -> FILE"
std::string summary_line(std::size_t entries, std::size_t sounds, std::uint64_t bytes,
                         double seconds, const std::string& output);

} // namespace qorlum::tool
