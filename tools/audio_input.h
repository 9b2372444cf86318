// Audio files for the pack builder and for user messages brought from elsewhere: anything
// libsndfile reads, mixed to mono and resampled to 11025 samples per second with libsamplerate,
// converted to signed 8-bit (pack sounds) or signed 16-bit (recordings).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

namespace qorlum::tool {

inline constexpr int pack_sample_rate = 11025;

struct audio_error {
    std::string what;
};

std::variant<std::vector<std::int8_t>, audio_error> load_audio(const std::filesystem::path& path);

// The same at 16 bits. A file that is already 16-bit PCM, mono, at 11025 samples per second is
// taken sample for sample, with no conversion at all.
std::variant<std::vector<std::int16_t>, audio_error>
load_audio_16(const std::filesystem::path& path);

} // namespace qorlum::tool
