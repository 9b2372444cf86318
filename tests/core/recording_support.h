// Fixtures of the recording tests: blocks of a test signal, the temporary recording written from
// samples, and a telephone processing run to its end.
#pragma once

#include "library/audio_store.h"
#include "recording/capture_path.h"
#include "recording/telephone_processing.h"

#include <cstdint>
#include <filesystem>
#include <vector>

namespace qorlum::test {

// A stretch of signal: `blocks` blocks of 512 samples of a triangle wave whose largest
// magnitude is exactly `peak` (0..32768), plus `extra` samples more of it.
struct segment {
    int blocks;
    int peak;
    int extra = 0;
};
std::vector<std::int16_t> signal_of(const std::vector<segment>& segments);

// A histogram that gives the speech gain `gain`: 1024 (speech level 0), 3636 or 32767.
level_histogram histogram_for_gain(int gain);

void write_recording(const std::filesystem::path& file, const std::vector<std::int16_t>& samples);

struct processing_run {
    bool started = false;
    processing_state state = processing_state::ready;
    abandon_reason reason = abandon_reason::none;
    recorded_audio audio;
    std::int32_t written = 0;
    int steps = 0;
    std::vector<std::int8_t> file; // the slot's file after a commit
};

// Writes `samples` as "rec.tmp" of the store's directory and processes it to its end.
processing_run process(audio_store& store, const std::vector<std::int16_t>& samples,
                       const level_histogram& h);

} // namespace qorlum::test
