// Reading a pack file from a byte source: the front (4-byte header, descriptor, descriptor
// checksum) and then the audio items one after another, each walked to its end (skim_block:
// where its stream ends and whether its checksum holds, without computing its samples). The
// import and the pack survey both read a pack through these, so a pack is judged by one set of
// rules and refused for one reason.
//
// Memory is bounded by the block the caller lends, whatever the size of the pack.
#pragma once

#include "pack/byte_source.h"
#include "pack/decoder_state.h"
#include "pack/descriptor.h"
#include "pack/pack_error.h"
#include "pack/pack_layout.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>

namespace qorlum {

struct pack_front {
    pack_header header;  // as far as it was read
    bool framed = false; // the whole descriptor and its checksum byte were read
    bool descriptor_checksum_ok = false;
    std::optional<descriptor> parts;     // the descriptor the import applies; only without error
    pack_error error = pack_error::none; // the first reason the import refuses the pack

    // Where the first audio item starts (meaningful when framed).
    std::int64_t items_offset() const {
        return static_cast<std::int64_t>(pack_header_size) + header.descriptor_length + 1;
    }
};

// Reads the front from the source's start, the descriptor into `block`.
pack_front read_pack_front(byte_source& in, std::span<std::uint8_t, import_block_size> block);

struct surveyed_item {
    item_header header;
    std::int64_t offset = 0;       // of the item header in the pack
    std::int64_t stream_bytes = 0; // compressed bytes, without the checksum byte
    bool complete = false;         // every sample is in the pack
    bool checksum_ok = false;
    // What is wrong with it, the first of: a piece instead of a whole sound, a length of 2^31
    // or more, the pack ending inside it, its stream checksum. Bytes after the last item too
    // few for an item header come as an item with `item_cut_short` (and no header).
    pack_error problem = pack_error::none;
};

// Walks a pack's audio items from where the source stands, at most one block of input per
// step, so a long pack can be checked between other work. The source must not be moved by
// anyone else between steps.
class item_walk {
public:
    explicit item_walk(std::int64_t offset) : offset_(offset) {}

    struct step_result {
        bool finished = false;             // the walk has ended (the pack's end, or damage)
        std::optional<surveyed_item> item; // an item whose end was reached in this step
    };
    // Reads the next item header, or the next block of the current sound. An item comes back
    // when its end is known (or it is found damaged); after an item whose end cannot be found
    // (cut short, too long) or bytes too few for a header, the walk is finished.
    step_result step(byte_source& in, std::span<std::uint8_t, import_block_size> block);

    // The first problem of any item so far.
    pack_error first_problem() const { return first_; }

private:
    step_result end_item(bool finished);

    std::int64_t offset_;
    bool in_sound_ = false;
    surveyed_item item_;
    decoder_state decoder_;
    pack_error first_ = pack_error::none;
};

// Walks every item (see item_walk), handing each to `seen`, while `seen` returns true. The
// result is the first problem of any item, `none` when every item is a whole sound and nothing
// follows the last.
pack_error read_items(byte_source& in, std::int64_t offset,
                      std::span<std::uint8_t, import_block_size> block,
                      const std::function<bool(const surveyed_item&)>& seen);

} // namespace qorlum
