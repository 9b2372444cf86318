// Fixtures for the programme's tests: a temporary installation with audio files and records
// written directly, and a run of the programme that keeps every sample and every event.
#pragma once

#include "temp_dir.h"

#include "model/program.h"
#include "playback/sequencer.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <vector>

namespace qorlum::test {

// A Tuesday, 22:13:27 UTC; its low six bits (7) are what the dice adds on every visit.
inline constexpr std::int32_t test_now = 1700000007;

// A fresh program over a temporary installation whose clock stands at test_now. Records made
// here are open all day, every day, without bonuses, so a message weighs its importance.
struct installation {
    temp_dir dir;
    program p;

    installation();
    // Writes the slot's audio file and marks the slot in use, as a loaded state would.
    void write_audio(int slot, std::span<const std::int8_t> bytes);
    mes_blk& add_message(std::int16_t slot, std::uint32_t length, std::uint8_t importance,
                         std::int8_t music_link = -1);
    mus_blk& add_music(music_table& table, std::int16_t slot, std::uint32_t length,
                       std::int32_t loop_start, std::int32_t play_length, std::uint8_t repeat_count,
                       std::int8_t level_index = 0, std::int8_t duck_index = -6);
};

std::vector<std::int8_t> constant_bytes(std::size_t n, std::int8_t value);
// A pattern that tells every offset of a few thousand bytes from its neighbours.
std::int8_t pattern_byte(std::int64_t offset);
std::vector<std::int8_t> pattern_bytes(std::size_t n);

struct event_row {
    std::int64_t sample = 0; // programme samples rendered before the step
    bool start = false;
    sequencer_phase state{};
    sequencer_phase next_state{};
    std::int8_t current_message = 0;
    std::int8_t current_music = 0;
    std::int32_t countdown = 0;
};

struct programme {
    std::vector<std::int16_t> out;
    std::vector<event_row> events;
};

using between_fills = std::function<void(program&, std::int64_t rendered)>;

// Playback start, then buffer fills until `samples` are rendered (the last buffer cut);
// `between` runs before every fill.
programme play(program& p, std::int64_t samples, const between_fills& between = {});

} // namespace qorlum::test
