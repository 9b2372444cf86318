// Reading a whole pack for inspection: the header, the descriptor as the import would apply
// it, and every audio item with its stream length and whether its checksum holds. Damage is
// described (in the texts of pack_error_text), never read past; the import refuses a pack for
// the survey's `error`.
#pragma once

#include "pack/byte_source.h"
#include "pack/descriptor.h"
#include "pack/pack_error.h"
#include "pack/pack_reader.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qorlum {

struct pack_survey {
    std::uint8_t marker = 0;
    std::uint8_t part_flags = 0;
    std::int16_t descriptor_length = 0;
    bool descriptor_checksum_ok = false;
    std::optional<descriptor> parts; // when the import would apply the descriptor
    std::vector<surveyed_item> items;
    std::vector<std::string> problems;   // empty for a whole pack
    pack_error error = pack_error::none; // the first problem: why the import refuses the pack
};

// Streams through the source from its start, a block at a time.
pack_survey survey_pack(byte_source& in);
pack_survey survey_pack(std::span<const std::uint8_t> pack);

} // namespace qorlum
