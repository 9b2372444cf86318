// The fixed parts of a pack file: its 4-byte header (marker, part flags, descriptor length n),
// the descriptor and its checksum byte, then the audio items, each a 12-byte header, the
// compressed stream and the stream's checksum byte.
#pragma once

#include "library/bytes.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace qorlum {

inline constexpr const char* pack_file_name = "audpck.qor";
inline constexpr std::uint8_t pack_marker = 0x48; // 'H'
inline constexpr std::size_t pack_header_size = 4;
inline constexpr std::int16_t max_descriptor_length = 4095;
// The block a pack is read and written in: an import's input and output, a survey's steps.
inline constexpr std::size_t import_block_size = 4096;

struct item_header {
    std::uint32_t id = 0;
    std::uint32_t length = 0;
    std::int32_t piece_offset = 0; // stream bytes of this sound before this piece
};
inline constexpr std::size_t item_header_size = 12;

struct pack_header {
    std::uint8_t marker = pack_marker;
    std::uint8_t part_flags = 0;
    std::int16_t descriptor_length = 0;
};

inline pack_header decode_pack_header(std::span<const std::uint8_t, pack_header_size> in) {
    return {in[0], in[1], static_cast<std::int16_t>(load_u16(in.data() + 2))};
}

inline bool valid_descriptor_length(const pack_header& h) {
    return h.descriptor_length >= 1 && h.descriptor_length <= max_descriptor_length;
}

inline item_header decode_item_header(std::span<const std::uint8_t, item_header_size> in) {
    return {load_u32(in.data()), load_u32(in.data() + 4),
            static_cast<std::int32_t>(load_u32(in.data() + 8))};
}

inline void encode_item_header(const item_header& h, byte_writer& out) {
    out.u32(h.id);
    out.u32(h.length);
    out.i32(h.piece_offset);
}

} // namespace qorlum
