/*
 * A record is free when its slot is negative, and deleting only sets that mark, so the other
 * records keep their indices. A new message starts in that state, stays unlisted until
 * bind_recording gives it audio, and returns to it through delete_message. Binding and deleting
 * change the record, the store's slot and the own-message set together.
 */
#include "recording/user_messages.h"

#include "model/program.h"

#include <algorithm>
#include <cstring>

namespace qorlum {

bool listed_user_message(const mes_blk& r) {
    return is_user_message(r) && r.slot >= 0;
}

bool shop_message(const own_messages& own, const mes_blk& r, std::span<const mes_blk> incoming) {
    if (!listed_user_message(r)) {
        return false;
    }
    if (own.names(r)) {
        return true;
    }
    // Without a whole own set, a missing name proves nothing, so only a matching incoming sound
    // makes the record the pack's; with `incoming` empty it counts as the shop's.
    return !own.whole && std::none_of(incoming.begin(), incoming.end(),
                                      [&r](const mes_blk& m) { return same_sound(m, r); });
}

std::vector<user_message_row> user_message_rows(const message_table& t) {
    std::vector<user_message_row> rows;
    const auto entries = t.entries();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (listed_user_message(entries[i])) {
            rows.push_back({static_cast<int>(i), entries[i].name_text()});
        }
    }
    return rows;
}

void fill_new_user_message(mes_blk& r, std::int32_t now) {
    r.id = static_cast<std::uint32_t>(now);
    r.length = 0;
    r.commence = now;
    // The expiry wraps as the stored 32-bit field would.
    r.expiry = static_cast<std::int32_t>(static_cast<std::uint32_t>(now) +
                                         static_cast<std::uint32_t>(new_message_lifetime));
    r.from_minute = 0;
    r.to_minute = 1440;
    r.from_day = -56;
    r.to_day = 428;
    r.weekdays = 0x7F;
    r.override = follow_schedule;
    r.slot = -1;
    std::memcpy(r.name.data(), new_message_name, std::strlen(new_message_name) + 1);
    r.music_link = static_cast<std::int8_t>(link_user_keep_music);
    r.importance = new_message_importance;
    r.wait_count = 1;
}

int new_user_message(message_table& t, std::int32_t now) {
    int index = -1;
    for (int i = 0; i < t.count; ++i) {
        // A new message still without audio matches too, so two calls with no binding between them
        // return the same index and the second refills the record.
        if (t.items[static_cast<std::size_t>(i)].slot < 0) {
            index = i;
            break;
        }
    }
    if (index < 0) {
        if (t.count >= t.capacity) {
            return -1;
        }
        index = t.count++;
    }
    fill_new_user_message(t.items[static_cast<std::size_t>(index)], now);
    return index;
}

bool delete_message(program& p, int index) {
    if (!p.messages.valid_index(index)) {
        return false;
    }
    mes_blk& r = p.messages.items[static_cast<std::size_t>(index)];
    p.own.drop(r);
    p.store.release_slot(r.slot);
    r.slot = -1;
    return true;
}

bool bind_recording(program& p, int index, const recorded_audio& audio) {
    // An uncommitted processing's result has slot -1 and stops here, leaving the record its old
    // audio.
    if (!valid_slot(audio.slot)) {
        return false;
    }
    if (!p.messages.valid_index(index)) {
        p.store.release_slot(audio.slot);
        return false;
    }
    mes_blk& r = p.messages.items[static_cast<std::size_t>(index)];
    // Rebinding the slot the record already has must not release the audio being bound.
    if (r.slot != audio.slot) {
        p.store.release_slot(r.slot);
    }
    // The drop sees the old slot and length, the add below the new ones.
    p.own.drop(r);
    r.slot = audio.slot;
    r.length = static_cast<std::uint32_t>(audio.length);
    p.own.add(r);
    p.store.mark_in_use(audio.slot);
    return true;
}

} // namespace qorlum
