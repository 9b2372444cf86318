#include "state/reclaim.h"

#include "model/program.h"

namespace qorlum {

void reclaim_parked_work(program& p, std::int32_t now) {
    auto& flags = p.store.flag_table();
    const std::int32_t cutoff = add_wrapping(now, -parked_lifetime);
    for (partial_record& rec : p.parked.partial_ldlist) {
        if (!valid_slot(rec.slot)) {
            continue;
        }
        if (rec.time > cutoff) {
            flags[rec.slot] |= slot_referenced;
        } else {
            rec.slot = -1; // expired: no later piece may continue it
        }
    }
    // A partial import being continued has left its record but is still pending: the file the
    // run appends to stays. (A sound the run started afresh is not in use yet, so the sweep
    // leaves its file alone anyway.)
    const import_run& run = p.import;
    if (run.output && run.mode == output_mode::decode && valid_slot(run.slot) &&
        (flags[run.slot] & slot_in_use)) {
        flags[run.slot] |= slot_referenced;
    }
    for (int k = 0; k < parked_records; ++k) {
        tmp_record& rec = p.parked.tmp_ldlist[k];
        if (rec.present() && rec.time < cutoff) {
            remove_file(p.file(tmp_piece_file_name(k)));
            rec.piece_offset = 0;
        }
    }
}

slot_set table_slots(const message_table& messages, const music_table& background,
                     const music_table& linked) {
    slot_set out{};
    auto add = [&out](const auto& table) {
        for (const auto& entry : table.entries()) {
            if (valid_slot(entry.slot)) {
                out[static_cast<std::size_t>(entry.slot)] = true;
            }
        }
    };
    add(messages);
    add(background);
    add(linked);
    return out;
}

slot_set table_slots(const program& p) {
    return table_slots(p.messages, p.background_music, p.linked_music);
}

void reclaim(program& p) {
    auto& flags = p.store.flag_table();
    for (auto& f : flags) {
        f &= static_cast<std::uint8_t>(~slot_referenced);
    }
    const slot_set named = table_slots(p);
    for (int slot = 0; slot < slot_count; ++slot) {
        if (named[static_cast<std::size_t>(slot)]) {
            flags[slot] |= slot_referenced;
        }
    }
    reclaim_parked_work(p, p.clock.now);

    for (int slot = 0; slot < slot_count; ++slot) {
        std::uint8_t& f = flags[slot];
        if (f & slot_referenced) {
            f |= slot_in_use;
            continue;
        }
        // A pinned file stays: the saved state file or an import's way back still names it.
        // It goes when its last pin does.
        if ((f & slot_in_use) && !(f & slot_open) && !p.store.pinned(slot)) {
            p.store.delete_file(slot);
        }
        f &= static_cast<std::uint8_t>(~slot_in_use);
    }
}

} // namespace qorlum
