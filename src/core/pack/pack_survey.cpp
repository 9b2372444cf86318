/*
 * Gathers what the pack reader finds into one report. The front is read first, and if its end is
 * known, every item is walked with the same block, even when the front already had an error. Each
 * problem becomes a text, while the error field keeps only the first.
 */
#include "pack/pack_survey.h"

#include <array>

namespace qorlum {

pack_survey survey_pack(byte_source& in) {
    pack_survey s;
    std::array<std::uint8_t, import_block_size> block{};
    pack_front front = read_pack_front(in, block);
    s.marker = front.header.marker;
    s.part_flags = front.header.part_flags;
    s.descriptor_length = front.header.descriptor_length;
    s.descriptor_checksum_ok = front.descriptor_checksum_ok;
    s.parts = std::move(front.parts);
    s.error = front.error;
    if (front.error != pack_error::none) {
        s.problems.emplace_back(pack_error_text(front.error));
    }
    if (!front.framed) {
        return s; // where the items start is not known
    }
    const pack_error items =
        read_items(in, front.items_offset(), block, [&s](const surveyed_item& item) {
            // Stray bytes too few for a header are a problem of the pack, not an entry in the item
            // list.
            if (item.problem == pack_error::item_cut_short) {
                s.problems.emplace_back(pack_error_text(item.problem));
                return true;
            }
            if (item.problem != pack_error::none) {
                // The item is not in the list yet, so its size is the item's index from 0: the
                // third is "item 2".
                s.problems.push_back("item " + std::to_string(s.items.size()) + ": " +
                                     std::string(pack_error_text(item.problem)));
            }
            s.items.push_back(item);
            return true;
        });
    // An error of the front comes before those of the items.
    if (s.error == pack_error::none) {
        s.error = items;
    }
    return s;
}

pack_survey survey_pack(std::span<const std::uint8_t> pack) {
    memory_source in(pack);
    return survey_pack(in);
}

} // namespace qorlum
