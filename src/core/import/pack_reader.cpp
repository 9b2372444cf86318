#include "import/pack_reader.h"

#include "import/stream_decoder.h"
#include "library/bytes.h"

#include <limits>

namespace qorlum {

namespace {

class discard_sink final : public sample_sink {
public:
    bool put(std::span<const std::uint8_t>) override { return true; }
};

void note(pack_error& first, pack_error e) {
    if (first == pack_error::none) {
        first = e;
    }
}

// Decodes the sound of `item` from the source's position to its checksum byte. The source is
// left right after that byte (a block read ahead is stepped back over); false when the pack
// ends inside the sound, or the step back fails and the next item cannot be found.
bool read_sound(byte_source& in, surveyed_item& item,
                std::span<std::uint8_t, import_block_size> block,
                std::span<std::uint8_t, import_block_size> scratch) {
    discard_sink sink;
    decoder_state d = start_state(item.header.length);
    for (;;) {
        const std::size_t got = in.read(block);
        const decode_result r =
            decode_block(d, std::span<const std::uint8_t>(block).first(got), scratch, sink);
        if (!r.complete) {
            item.stream_bytes += static_cast<std::int64_t>(got);
            if (got < block.size()) {
                return false;
            }
            continue;
        }
        if (r.checksum_pending) {
            item.stream_bytes += static_cast<std::int64_t>(r.used);
            std::uint8_t b = 0;
            if (in.read(std::span<std::uint8_t>(&b, 1)) != 1) {
                return false;
            }
            check_trailing_checksum(d, b);
        } else {
            item.stream_bytes += static_cast<std::int64_t>(r.used) - 1;
            if (r.used < got && !in.seek_relative(-static_cast<std::int64_t>(got - r.used))) {
                return false;
            }
        }
        item.complete = true;
        item.checksum_ok = d.error == 0;
        return true;
    }
}

} // namespace

pack_front read_pack_front(byte_source& in, std::span<std::uint8_t, import_block_size> block) {
    pack_front f;
    std::uint8_t head[pack_header_size];
    if (!in.seek(0) || in.read(head) != pack_header_size) {
        f.error = pack_error::short_header;
        return f;
    }
    f.header = decode_pack_header(head);
    if (f.header.marker != pack_marker) {
        note(f.error, pack_error::wrong_marker);
    }
    if (!valid_descriptor_length(f.header)) {
        note(f.error, pack_error::bad_descriptor_length);
        return f;
    }
    const auto n = static_cast<std::size_t>(f.header.descriptor_length);
    const auto framed = block.first(n + 1);
    if (in.read(framed) != n + 1) {
        note(f.error, pack_error::descriptor_cut_short);
        return f;
    }
    f.framed = true;
    const auto desc = framed.first(n);
    f.descriptor_checksum_ok = framed[n] == checksum(desc);
    if (!f.descriptor_checksum_ok) {
        note(f.error, pack_error::descriptor_checksum);
    }
    auto parts = parse_descriptor(desc, f.header.part_flags);
    if (!parts) {
        note(f.error, pack_error::descriptor_outside);
    }
    if (f.error == pack_error::none) {
        f.parts = std::move(parts);
    }
    return f;
}

pack_error read_items(byte_source& in, std::int64_t offset,
                      std::span<std::uint8_t, import_block_size> block,
                      std::span<std::uint8_t, import_block_size> scratch,
                      const std::function<bool(const surveyed_item&)>& seen) {
    pack_error first = pack_error::none;
    for (;;) {
        surveyed_item item;
        item.offset = offset;
        std::uint8_t head[item_header_size];
        const std::size_t got = in.read(head);
        if (got == 0) {
            return first;
        }
        if (got < item_header_size) {
            item.problem = pack_error::item_cut_short;
            note(first, item.problem);
            seen(item);
            return first;
        }
        item.header = decode_item_header(head);
        if (item.header.piece_offset != 0) {
            item.problem = pack_error::item_is_piece;
        }
        // The decoder counts the length down as a signed value: from 2^31 up it would end the
        // sound at once and take the next byte for its checksum. Nothing tells where such an
        // item ends, so the walk stops at it.
        const bool too_long = item.header.length >
                              static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max());
        bool found_end = false;
        if (too_long) {
            note(item.problem, pack_error::item_too_long);
        } else {
            found_end = read_sound(in, item, block, scratch);
            if (!found_end) {
                note(item.problem, pack_error::sound_cut_short);
            } else if (!item.checksum_ok) {
                note(item.problem, pack_error::sound_checksum);
            }
        }
        note(first, item.problem);
        if (!seen(item) || !found_end) {
            return first;
        }
        offset += static_cast<std::int64_t>(item_header_size) + item.stream_bytes + 1;
    }
}

} // namespace qorlum
