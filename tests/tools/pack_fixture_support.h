// Packs and audio files for the tool tests: a whole pack built with the core's pack writer, and
// WAV files the pack builder and `message add` can read.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace qorlum::test {

// Two messages, one linked and one background music, each with its own sound of a few thousand
// samples: a pack that imports whole and leaves no entry without sound.
std::vector<std::uint8_t> whole_pack();

// A mono 11025 Hz unsigned 8-bit WAV file of `frames` samples.
void write_wav(const std::filesystem::path& path, std::size_t frames);
// A 16-bit WAV file of interleaved `samples`.
void write_wav_16(const std::filesystem::path& path, std::uint32_t rate, std::uint16_t channels,
                  const std::vector<std::int16_t>& samples);

} // namespace qorlum::test
