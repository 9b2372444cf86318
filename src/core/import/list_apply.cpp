#include "import/list_apply.h"

#include "model/clock.h"
#include "model/program.h"
#include "recording/user_messages.h"

namespace qorlum {

std::int32_t reminder_due_after_import(std::int32_t due, std::int32_t interval, std::int32_t now) {
    if (due >= now) {
        return due;
    }
    if (interval <= 0) {
        return time_never;
    }
    return due_after(now, interval);
}

message_room room_for(const message_table& table, const std::vector<mes_blk>& pack_messages) {
    message_room room;
    room.pack_messages = static_cast<int>(pack_messages.size());
    for (const mes_blk& r : table.entries()) {
        room.user_messages += listed_user_message(r) ? 1 : 0;
    }
    return room;
}

bool apply_message_list(message_table& table, const std::vector<mes_blk>& pack_messages) {
    if (!room_for(table, pack_messages).fits()) {
        return false;
    }
    // A user message is the shop's: it is neither replaced nor a source of audio for the pack's
    // entries, even when a pack entry happens to carry its identity.
    std::vector<mes_blk> user;
    std::size_t n = 0;
    for (const mes_blk& fresh : pack_messages) {
        table.spare[n++] = fresh;
    }
    for (const mes_blk& old : table.entries()) {
        if (listed_user_message(old)) {
            user.push_back(old);
            continue;
        }
        for (std::size_t i = 0; i < pack_messages.size(); ++i) {
            mes_blk& fresh = table.spare[i];
            if (same_sound(old, fresh)) {
                fresh.slot = old.slot;
                fresh.override = old.override;
            }
        }
    }
    for (const mes_blk& kept : user) {
        table.spare[n++] = kept;
    }
    table.swap_in_spare(static_cast<std::int8_t>(n));
    return true;
}

bool apply_message_part(program& p, const message_part& part) {
    if (!apply_message_list(p.messages, part.messages)) {
        return false;
    }
    apply_list(p.linked_music, part.linked_music);
    p.pack_info = part.pack_info;
    p.reminder = part.reminder;
    p.reminder.reminder_due = reminder_due_after_import(
        part.reminder.reminder_due, part.reminder.reminder_interval, p.clock.now);
    return true;
}

void apply_music_part(program& p, const music_part& part) {
    apply_list(p.background_music, part.background_music);
}

bool apply_descriptor(program& p, const descriptor& d) {
    if (d.messages && !apply_message_part(p, *d.messages)) {
        return false;
    }
    if (d.music) {
        apply_music_part(p, *d.music);
    }
    return true;
}

} // namespace qorlum
