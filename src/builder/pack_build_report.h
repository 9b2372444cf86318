// What `pack build` tells its user: a line per sound with its loudness and peak before and
// after, the gain and what the limiter did, and a last line with what was made. The progress
// on a terminal is build_progress.h.
#pragma once

#include "pack_maker.h"

#include <iosfwd>
#include <string>

namespace qorlum::builder {

// "welcome.wav (speech): -26.8 LUFS, peak -9.1 dBTP -> -16.0 LUFS, peak -1.6 dBTP; gain
// +10.8 dB, limiter off; 8-bit noise -48.2 dBFS"
std::string sound_report_line(const made_sound& made);

// "pack build: 7 entries, 6 sounds, 123456 bytes in 1.2 s -> FILE", and when some of the
// sounds were taken from the sound cache "; 6 from the sound cache" (the sound lines are the
// same either way).
std::string summary_line(std::size_t entries, std::size_t sounds, std::uint64_t bytes,
                         double seconds, const std::string& output, std::size_t from_cache = 0);

} // namespace qorlum::builder
