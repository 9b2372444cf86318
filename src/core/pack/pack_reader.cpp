/*
 * Reads a pack front to back through one lent block, first its header and descriptor, then its
 * audio items. Problems are collected, not thrown: the first one found is kept, and reading goes
 * on as long as the place of the next bytes is still known. read_items drives item_walk::step,
 * which skims one block at a time and closes an item through end_item. The source must stand at
 * the first item when a walk begins, which is where a framed front leaves it.
 */
#include "pack/pack_reader.h"

#include "library/bytes.h"
#include "pack/stream_decoder.h"

#include <limits>

namespace qorlum {

namespace {

// Later problems are dropped, so the order of the checks decides which reason is reported.
void note(pack_error& first, pack_error e) {
    if (first == pack_error::none) {
        first = e;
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
    // The length must be checked before it is used: it sizes the part of the block read next. A
    // wrong marker alone does not stop the read, so a survey can still show the rest.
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
    // The descriptor is parsed even after a wrong marker or checksum, but its parts are handed out
    // only when nothing at all was wrong.
    if (f.error == pack_error::none) {
        f.parts = std::move(parts);
    }
    return f;
}

// The next item starts after this one's header, stream and checksum byte: 200 stream bytes move
// the offset by the header size plus 201. After a finished walk the offset has no use.
item_walk::step_result item_walk::end_item(bool finished) {
    note(first_, item_.problem);
    in_sound_ = false;
    offset_ += static_cast<std::int64_t>(item_header_size) + item_.stream_bytes + 1;
    return {finished, item_};
}

item_walk::step_result item_walk::step(byte_source& in,
                                       std::span<std::uint8_t, import_block_size> block) {
    if (!in_sound_) {
        item_ = surveyed_item{};
        item_.offset = offset_;
        std::uint8_t head[item_header_size];
        const std::size_t got = in.read(head);
        if (got == 0) {
            return {true, std::nullopt};
        }
        if (got < item_header_size) {
            item_.problem = pack_error::item_cut_short;
            return end_item(true);
        }
        item_.header = decode_item_header(head);
        // A piece is reported but still walked to its end, so the items after it are found.
        if (item_.header.piece_offset != 0) {
            item_.problem = pack_error::item_is_piece;
        }
        // The decoder counts the length down as a signed value: from 2^31 up it would end the
        // sound at once and take the next byte for its checksum. Nothing tells where such an
        // item ends, so the walk stops at it.
        if (item_.header.length >
            static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())) {
            note(item_.problem, pack_error::item_too_long);
            return end_item(true);
        }
        decoder_ = start_state(item_.header.length);
        in_sound_ = true;
    }
    // Where the sound ends and whether its checksum holds need no samples: the stream is
    // skimmed, not decoded.
    const std::size_t got = in.read(block);
    const decode_result r = skim_block(decoder_, std::span<const std::uint8_t>(block).first(got));
    if (!r.complete) {
        item_.stream_bytes += static_cast<std::int64_t>(got);
        if (got < block.size()) {
            note(item_.problem, pack_error::sound_cut_short);
            return end_item(true);
        }
        return {};
    }
    bool found_end = true;
    // The sound used up the block exactly, so its checksum is the next byte of the source. If that
    // read fails, b stays 0, and the result of comparing it is never used because found_end ends
    // the walk below.
    if (r.checksum_pending) {
        item_.stream_bytes += static_cast<std::int64_t>(r.used);
        std::uint8_t b = 0;
        found_end = in.read(std::span<std::uint8_t>(&b, 1)) == 1;
        check_trailing_checksum(decoder_, b);
    } else {
        // Here r.used counts the checksum byte too. With 500 bytes read and 201 used, the stream
        // gains 200 bytes and the source steps back 299, to the next item's header.
        item_.stream_bytes += static_cast<std::int64_t>(r.used) - 1;
        // The block read ahead into what follows the sound: step back to its end.
        found_end = r.used == got || in.seek_relative(-static_cast<std::int64_t>(got - r.used));
    }
    if (!found_end) {
        note(item_.problem, pack_error::sound_cut_short);
        return end_item(true);
    }
    item_.complete = true;
    item_.checksum_ok = decoder_.error == 0;
    if (!item_.checksum_ok) {
        note(item_.problem, pack_error::sound_checksum);
    }
    // A wrong checksum does not finish the walk, since the item's end is known.
    return end_item(false);
}

pack_error read_items(byte_source& in, std::int64_t offset,
                      std::span<std::uint8_t, import_block_size> block,
                      const std::function<bool(const surveyed_item&)>& seen) {
    item_walk walk(offset);
    for (;;) {
        const item_walk::step_result r = walk.step(in, block);
        // A finishing step can still carry a damaged item, so the item is handed over before the
        // end is acted on.
        if ((r.item && !seen(*r.item)) || r.finished) {
            return walk.first_problem();
        }
    }
}

} // namespace qorlum
