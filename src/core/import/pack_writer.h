// Writing packs: the descriptor from staged parts, and audio items encoded losslessly from
// signed 8-bit samples. The pack builder of the tools and the tests both make packs with it.
#pragma once

#include "import/descriptor.h"
#include "library/bytes.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace qorlum {

// A sound of a pack: its identity is `id` and the number of samples.
struct pack_sound {
    std::uint32_t id = 0;
    std::vector<std::int8_t> samples;
};

// Entry heads carry only the schedule fields that differ from their defaults; names longer
// than 29 characters cannot be held by a record and are written as the record holds them.
void write_message_part(byte_writer& out, const message_part& part);
void write_music_part(byte_writer& out, const music_part& part);
std::vector<std::uint8_t> encode_descriptor(const descriptor& d);

// No list of the descriptor holds more entries than its table.
bool fits_tables(const descriptor& d);

// Item header (piece offset 0), compressed stream and stream checksum.
void write_audio_item(byte_writer& out, const pack_sound& sound);

// The whole pack file. Nothing when the descriptor needs more than 4095 bytes or a list holds
// more entries than its table. A descriptor without parts is written as one zero byte, since
// a pack's descriptor is never empty.
std::optional<std::vector<std::uint8_t>> build_pack(const descriptor& d,
                                                    std::span<const pack_sound> sounds);

} // namespace qorlum
