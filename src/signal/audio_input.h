// Audio files for the pack builder: anything libsndfile reads, mixed to mono and resampled to
// 11025 samples per second with libsamplerate, handed out a block at a time so that a sound
// of any length needs the memory of one block. A file can be read again from its start by
// opening it again: the same file gives the same samples each time.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace qorlum::signal {

inline constexpr int pack_sample_rate = 11025;

struct audio_error {
    std::string what;
};

class audio_reader {
public:
    ~audio_reader();
    audio_reader(audio_reader&&) noexcept;
    audio_reader& operator=(audio_reader&&) noexcept;

    // The open file, or why it cannot be read.
    static std::variant<audio_reader, audio_error> open(const std::filesystem::path& path);

    // The next samples in `out` (-1.0 .. 1.0 full scale), replacing what it held; empty only at
    // the end. A failure of the converter is an error.
    std::optional<audio_error> next(std::vector<float>& out);

private:
    struct impl;
    explicit audio_reader(std::unique_ptr<impl> p);
    std::unique_ptr<impl> impl_;
};

// The 8-bit sample of a float without levelling: x * 127 rounded to nearest, clamped.
std::int8_t plain_8bit(float x);

} // namespace qorlum::signal
