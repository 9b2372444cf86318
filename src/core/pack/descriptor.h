// The descriptor of a pack: the message part (message list, linked music list, pack texts,
// reminder) and the music part (background music list), parsed into a staged value.
//
// Parsing changes no table. A part is taken only when all of it lies inside the bytes given
// and every list count is 0..127; of a list longer than its table only the last `capacity`
// entries are kept, in list order. Applying a staged part is list_apply.h.
#pragma once

#include "library/bytes.h"
#include "library/records.h"
#include "library/state_blocks.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace qorlum {

// Part flags of the pack header; other bits are ignored.
enum : std::uint8_t { part_messages = 0x01, part_music = 0x02 };

// Option flags of an entry head: which schedule fields follow.
enum : std::uint8_t {
    option_commence = 0x01,
    option_expiry = 0x02,
    option_minutes = 0x04,
    option_weekdays = 0x08,
    option_days = 0x10,
};

struct message_part {
    std::vector<mes_blk> messages;
    std::vector<mus_blk> linked_music;
    pack_info_block pack_info;
    reminder_block reminder; // as the pack gives it; the reminder rule runs when applied
};

struct music_part {
    std::vector<mus_blk> background_music;
};

struct descriptor {
    std::optional<message_part> messages;
    std::optional<music_part> music;
};

// Each reads one part from `in`, leaving it after the part. False (and `in` failed) when the
// part runs past the end or a list count has its top bit set.
bool parse_message_part(byte_reader& in, message_part& out);
bool parse_music_part(byte_reader& in, music_part& out);

// The message part (flag 0x01) from the start, then the music part (flag 0x02) from where the
// message part ended. Nothing when either part is invalid.
std::optional<descriptor> parse_descriptor(std::span<const std::uint8_t> bytes,
                                           std::uint8_t part_flags);

} // namespace qorlum
