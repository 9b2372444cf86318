// Reading a whole pack file held in memory, for inspection: the header, the descriptor as the
// import would apply it, and every audio item with its stream length and whether its checksum
// holds. Damage is described, never read past.
#pragma once

#include "import/descriptor.h"
#include "import/import_run.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qorlum {

struct surveyed_item {
    item_header header;
    std::size_t offset = 0;       // of the item header in the pack
    std::size_t stream_bytes = 0; // compressed bytes, without the checksum byte
    bool complete = false;        // every sample is in the pack
    bool checksum_ok = false;
};

struct pack_survey {
    std::uint8_t marker = 0;
    std::uint8_t part_flags = 0;
    std::int16_t descriptor_length = 0;
    bool descriptor_checksum_ok = false;
    std::optional<descriptor> parts; // when the import would apply the descriptor
    std::vector<surveyed_item> items;
    std::vector<std::string> problems; // empty for a whole pack
};

pack_survey survey_pack(std::span<const std::uint8_t> pack);

} // namespace qorlum
