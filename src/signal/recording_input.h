// The samples of an audio file for a user message: anything libsndfile reads, as 16-bit mono at
// 11025 samples per second, the form a recording has. A file that is already 16-bit PCM, mono,
// at 11025 Hz is taken sample for sample, with no conversion at all; any other goes through the
// pack builder's reader (mixed to mono, resampled with libsamplerate) and is rounded to 16 bits.
#pragma once

#include "audio_input.h"

#include <cstdint>
#include <filesystem>
#include <variant>
#include <vector>

namespace qorlum::signal {

std::variant<std::vector<std::int16_t>, audio_error>
load_recording_samples(const std::filesystem::path& path);

} // namespace qorlum::signal
