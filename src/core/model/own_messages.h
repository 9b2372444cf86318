// Which user messages the shop made itself. A message record marked as a user message (music_link
// 0xFD or 0xFC) may be the shop's own recording or a message a pack brought with that mark; only
// the shop's are kept across imports, and the mark alone cannot tell them apart. This list does:
// every recording bound to a message adds that record's identity, a deleted or re-recorded one
// drops its old identity, and each applied message list leaves exactly the records it kept.
//
// An identity is the record's id, length and audio slot. The slot tells a shop's recording from
// a pack's message of the same id and length: a pack's entry never takes a user message's audio,
// so the two never share a slot.
#pragma once

#include "library/blklist.h"
#include "library/records.h"

#include <cstdint>
#include <vector>

namespace qorlum {

struct message_identity {
    std::uint32_t id = 0;
    std::uint32_t length = 0;
    std::int16_t slot = -1;
    bool operator==(const message_identity&) const = default;
};
message_identity identity_of(const mes_blk& r);

struct own_messages {
    // True when `records` names every shop's message there is. False for an installation whose
    // messages were made before the list was kept: a marked record the list does not name is the
    // shop's unless the pack being applied lists its id and length.
    bool whole = false;
    std::vector<message_identity> records;

    bool names(const mes_blk& r) const;
    void add(const mes_blk& r);
    void drop(const mes_blk& r);
};

// The conservative list for a table whose list is lost: every marked record with audio.
own_messages every_marked_message(const message_table& t);
// `own` without the identities no marked record with audio of `t` has (a message deleted or
// re-recorded while the list was not at hand).
own_messages present_in(const own_messages& own, const message_table& t);

} // namespace qorlum
