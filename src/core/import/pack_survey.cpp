/*
 * Walks a pack held in memory and lists what it contains and what is wrong with it, without
 * touching any program state. The descriptor comes first, because its length tells where the first
 * item starts. Each item is then decoded in full with the samples thrown away, since only decoding
 * shows where its stream ends and the next item begins.
 */
#include "import/pack_survey.h"

#include "import/pack_layout.h"
#include "import/stream_decoder.h"

namespace qorlum {

namespace {

class discard_sink final : public sample_sink {
public:
    bool put(std::span<const std::uint8_t>) override { return true; }
};

// False means the items cannot be located, so the survey ends there. A wrong marker or a bad
// checksum is only noted and still gives true.
bool survey_descriptor(std::span<const std::uint8_t> pack, pack_survey& s) {
    if (pack.size() < pack_header_size) {
        s.problems.push_back("shorter than the pack header");
        return false;
    }
    const pack_header h = decode_pack_header(pack.first<pack_header_size>());
    s.marker = h.marker;
    s.part_flags = h.part_flags;
    s.descriptor_length = h.descriptor_length;
    if (h.marker != pack_marker) {
        s.problems.push_back("wrong marker");
    }
    if (!valid_descriptor_length(h)) {
        s.problems.push_back("descriptor length outside 1..4095");
        return false;
    }
    const auto n = static_cast<std::size_t>(h.descriptor_length);
    // The extra byte is the descriptor's checksum: a length of 100 needs 101 bytes after the
    // header.
    if (pack.size() < pack_header_size + n + 1) {
        s.problems.push_back("descriptor cut short");
        return false;
    }
    const auto desc = pack.subspan(pack_header_size, n);
    s.descriptor_checksum_ok = pack[pack_header_size + n] == checksum(desc);
    if (!s.descriptor_checksum_ok) {
        s.problems.push_back("descriptor checksum does not hold");
    }
    // Parsed even after a failed checksum, so that both problems are listed.
    s.parts = parse_descriptor(desc, h.part_flags);
    if (!s.parts) {
        s.problems.push_back("descriptor does not lie inside its length");
    }
    if (h.marker != pack_marker || !s.descriptor_checksum_ok) {
        s.parts.reset(); // the import would not apply it
    }
    return true;
}

} // namespace

pack_survey survey_pack(std::span<const std::uint8_t> pack) {
    pack_survey s;
    if (!survey_descriptor(pack, s)) {
        return s;
    }
    std::size_t pos = pack_header_size + static_cast<std::size_t>(s.descriptor_length) + 1;
    std::array<std::uint8_t, decoder_output_block> out{};
    discard_sink sink;
    while (pos < pack.size()) {
        if (pack.size() - pos < item_header_size) {
            s.problems.push_back("bytes after the last item");
            break;
        }
        surveyed_item item;
        item.offset = pos;
        item.header = decode_item_header(pack.subspan(pos).first<item_header_size>());
        pos += item_header_size;
        // No item has been added yet, so size() is this item's index; after the push_back below it
        // is size() - 1.
        if (item.header.piece_offset != 0) {
            s.problems.push_back("item " + std::to_string(s.items.size()) +
                                 " is a piece, not a whole sound");
        }
        decoder_state d = start_state(item.header.length);
        // The decoder gets the whole rest of the pack at once, so an incomplete result means the
        // pack has run out.
        const decode_result r = decode_block(d, pack.subspan(pos), out, sink);
        item.complete = r.complete;
        if (r.complete && r.checksum_pending) {
            check_trailing_checksum(d, std::nullopt);
        }
        item.checksum_ok = r.complete && d.error == 0;
        // r.used includes the checksum byte unless that is still pending: 501 bytes used make a
        // stream of 500, while pos moves on by 501.
        item.stream_bytes = r.used - (r.complete && !r.checksum_pending ? 1 : 0);
        pos += r.used;
        s.items.push_back(item);
        // Without the end of this sound there is no next item to find. A checksum that merely
        // fails does not stop the walk, because the end is known.
        if (!item.complete || r.checksum_pending) {
            s.problems.push_back("pack ends inside the sound of item " +
                                 std::to_string(s.items.size() - 1));
            break;
        }
        if (!item.checksum_ok) {
            s.problems.push_back("stream checksum of item " + std::to_string(s.items.size() - 1) +
                                 " does not hold");
        }
    }
    return s;
}

} // namespace qorlum
