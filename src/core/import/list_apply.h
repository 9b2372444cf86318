// Applying a staged descriptor part to the program: whole tables are replaced, and every new
// entry with the identity (`id` and `length`) of an old one takes over the old entry's `slot`
// and `override`, so stored audio and a forced state survive a reload.
//
// The message table is the pack's only in part: the shop's own user messages (music_link 0xFD
// or 0xFC, with audio, made by the shop: shop_message) are never the pack's to replace. They
// stay whole, in table order, in the records after the pack's messages; a pack whose messages
// leave no room for them is refused before anything changes (message_room). A message a pack
// brought with that mark is the pack's, and the next pack replaces it.
#pragma once

#include "library/blklist.h"
#include "model/own_messages.h"
#include "pack/descriptor.h"
#include "pack/pack_layout.h"

#include <cstdint>
#include <span>
#include <vector>

namespace qorlum {

struct program;

// Replaces the table with `entries` (at most its capacity), keeping audio by identity. When
// several old entries match a new one, the last of them wins.
template <class T> void apply_list(blklist<T>& table, const std::vector<T>& entries) {
    const auto n = static_cast<std::int8_t>(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        table.spare[i] = entries[i];
    }
    for (const T& old : table.entries()) {
        for (std::int8_t i = 0; i < n; ++i) {
            T& fresh = table.spare[static_cast<std::size_t>(i)];
            if (same_sound(old, fresh)) {
                fresh.slot = old.slot;
                fresh.override = old.override;
            }
        }
    }
    table.swap_in_spare(n);
}

// The messages a pack brings and the user messages the table holds, which together must fit
// the table for the pack to be applied.
struct message_room {
    int pack_messages = 0;
    int user_messages = 0;

    bool fits() const { return pack_messages + user_messages <= message_capacity; }
    // The user messages to delete before the pack fits (0 when it fits).
    int over() const {
        const int n = pack_messages + user_messages - message_capacity;
        return n > 0 ? n : 0;
    }
};
message_room room_for(const message_table& table, const own_messages& own,
                      const std::vector<mes_blk>& pack_messages);

// The pack's messages first (audio kept by identity from the pack's earlier messages, never
// taken from a shop's message), then the shop's messages exactly as they were; `own` then names
// just those, and is whole. False, with nothing changed, when they do not fit together.
bool apply_message_list(message_table& table, own_messages& own,
                        const std::vector<mes_blk>& pack_messages);

// A `reminder_due` strictly before now moves to now + interval, or to never when the interval
// is not positive or the sum lies beyond the 32-bit range.
std::int32_t reminder_due_after_import(std::int32_t due, std::int32_t interval, std::int32_t now);

// The distinct sounds (by identity) that `d` names and that applying it would leave without
// audio: neither among `carried` (the item headers the pack holds) nor held by an entry of the
// same table now (a message's audio never comes from a shop's message), as apply_list and
// apply_message_list keep it.
int sounds_lacking(const program& p, const descriptor& d, std::span<const item_header> carried);

// Message list, linked music list, pack texts and reminder (read against the clock snapshot).
// False, with nothing changed, when the pack's messages leave no room for the user messages.
bool apply_message_part(program& p, const message_part& part);
// Background music list.
void apply_music_part(program& p, const music_part& part);
// Both parts, or nothing when the message part does not fit (false).
bool apply_descriptor(program& p, const descriptor& d);

} // namespace qorlum
