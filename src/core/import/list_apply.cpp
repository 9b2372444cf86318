/*
 * Replaces the program's message and music tables with the lists of a staged descriptor, while the
 * shop's own messages and audio already stored survive. Each new table is built in the table's
 * spare records and then swapped in, so the old entries stay readable while their slots are
 * carried over. The count of sounds that would be left without audio changes nothing, and it has
 * to be taken before the descriptor is applied, because it compares against the tables still in
 * force.
 */
#include "import/list_apply.h"

#include "model/clock.h"
#include "model/program.h"
#include "recording/user_messages.h"

#include <algorithm>
#include <type_traits>

namespace qorlum {

// A due time equal to `now` stays as it is. With `now` 1000 and interval 300, a due time of 900
// becomes 1300; with interval 0 it becomes time_never.
std::int32_t reminder_due_after_import(std::int32_t due, std::int32_t interval, std::int32_t now) {
    if (due >= now) {
        return due;
    }
    if (interval <= 0) {
        return time_never;
    }
    return due_after(now, interval);
}

message_room room_for(const message_table& table, const own_messages& own,
                      const std::vector<mes_blk>& pack_messages) {
    message_room room;
    room.pack_messages = static_cast<int>(pack_messages.size());
    for (const mes_blk& r : table.entries()) {
        room.user_messages += shop_message(own, r, pack_messages) ? 1 : 0;
    }
    return room;
}

bool apply_message_list(message_table& table, own_messages& own,
                        const std::vector<mes_blk>& pack_messages) {
    // Refusing here, before the first write, also bounds `n`: both groups together are at most
    // message_capacity records.
    if (!room_for(table, own, pack_messages).fits()) {
        return false;
    }
    // A user message is the shop's: it is neither replaced nor a source of audio for the pack's
    // entries, even when a pack entry happens to carry its identity. A marked message an earlier
    // pack brought is that pack's, replaced as its other messages are.
    std::vector<mes_blk> user;
    own_messages kept;
    kept.whole = true;
    std::size_t n = 0;
    for (const mes_blk& fresh : pack_messages) {
        table.spare[n++] = fresh;
    }
    for (const mes_blk& old : table.entries()) {
        if (shop_message(own, old, pack_messages)) {
            user.push_back(old);
            kept.add(old);
            continue;
        }
        // There is no break after a match, so two pack entries naming the same sound both receive
        // the slot. Only the pack's records are searched; the shop's are not in the spare yet.
        for (std::size_t i = 0; i < pack_messages.size(); ++i) {
            mes_blk& fresh = table.spare[i];
            if (same_sound(old, fresh)) {
                fresh.slot = old.slot;
                fresh.override = old.override;
            }
        }
    }
    // With 3 pack messages and 2 shop messages, the shop's land at indexes 3 and 4 and `n` ends at
    // 5.
    for (const mes_blk& kept : user) {
        table.spare[n++] = kept;
    }
    table.swap_in_spare(static_cast<std::int8_t>(n));
    // Replaced last, because shop_message reads the old `own` for every entry in the loop above.
    own = std::move(kept);
    return true;
}

namespace {

struct sound_identity {
    std::uint32_t id = 0;
    std::uint32_t length = 0;
    bool operator==(const sound_identity&) const = default;
};

// Adds to `lacking` each sound of `entries` that no carried item and no entry of `table`
// with audio (other than a shop's message) provides.
template <class T>
void add_lacking(std::vector<sound_identity>& lacking, const std::vector<T>& entries,
                 const blklist<T>& table, const own_messages& own,
                 std::span<const mes_blk> incoming, std::span<const item_header> carried) {
    for (const T& fresh : entries) {
        const sound_identity sound{fresh.id, fresh.length};
        const auto is_it = [&](const auto& r) {
            return r.id == sound.id && r.length == sound.length;
        };
        bool found = std::any_of(carried.begin(), carried.end(), is_it);
        for (const T& old : table.entries()) {
            // Has to agree with apply_message_list, which takes no audio from a shop's message:
            // counting that audio here would let through a pack whose entry ends up without sound.
            if constexpr (std::is_same_v<T, mes_blk>) {
                if (shop_message(own, old, incoming)) {
                    continue;
                }
            }
            found = found || (old.slot >= 0 && is_it(old));
        }
        // `lacking` is shared by the calls for all lists, so a sound missing from both the
        // messages and the background music counts once.
        if (!found && std::find(lacking.begin(), lacking.end(), sound) == lacking.end()) {
            lacking.push_back(sound);
        }
    }
}

} // namespace

int sounds_lacking(const program& p, const descriptor& d, std::span<const item_header> carried) {
    std::vector<sound_identity> lacking;
    const std::span<const mes_blk> incoming =
        d.messages ? std::span<const mes_blk>(d.messages->messages) : std::span<const mes_blk>();
    if (d.messages) {
        add_lacking(lacking, d.messages->messages, p.messages, p.own, incoming, carried);
        add_lacking(lacking, d.messages->linked_music, p.linked_music, p.own, incoming, carried);
    }
    if (d.music) {
        add_lacking(lacking, d.music->background_music, p.background_music, p.own, incoming,
                    carried);
    }
    return static_cast<int>(lacking.size());
}

bool apply_message_part(program& p, const message_part& part) {
    // The message list is the only step that can refuse, so it goes first; the steps after it
    // cannot fail and leave a half-applied part.
    if (!apply_message_list(p.messages, p.own, part.messages)) {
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
