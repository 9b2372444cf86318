// Audio files for the pack builder: anything libsndfile reads, mixed to mono, resampled to
// 11025 samples per second with libsamplerate and converted to signed 8-bit.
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

} // namespace qorlum::tool
