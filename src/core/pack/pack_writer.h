// Writing packs: the descriptor from staged parts, and whole packs and audio items in memory,
// made through the pack's one writer (pack_stream_writer.h). The pack builder streams through
// the same writer into a file; the tests and the disk sets make packs with these.
#pragma once

#include "library/bytes.h"
#include "pack/descriptor.h"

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

// The descriptor as a pack stores it: never empty (a descriptor without parts is one zero byte).
std::vector<std::uint8_t> stored_descriptor(const descriptor& d);
// The header's part flags of the parts the descriptor holds.
std::uint8_t part_flags_of(const descriptor& d);

// No list of the descriptor holds more entries than its table.
bool fits_tables(const descriptor& d);

// Item header (piece offset 0), compressed stream and stream checksum, appended to `out`.
void write_audio_item(byte_writer& out, const pack_sound& sound);

// The whole pack file. Nothing when the descriptor needs more than 4095 bytes or a list holds
// more entries than its table. A descriptor without parts is written as one zero byte, since
// a pack's descriptor is never empty.
std::optional<std::vector<std::uint8_t>> build_pack(const descriptor& d,
                                                    std::span<const pack_sound> sounds);

} // namespace qorlum
