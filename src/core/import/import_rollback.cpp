#include "import/import_rollback.h"

#include "import/disk_parking.h"
#include "library/reclaim.h"
#include "program.h"

namespace qorlum {

void take_import_snapshot(program& p) {
    import_run& run = p.import;
    run.before =
        import_snapshot{p.messages, p.background_music, p.linked_music, p.pack_info, p.reminder};
    run.written = {};
    run.parked_pieces = {};
    p.store.set_pins(pin_import, table_slots(p));
}

void forget_import_snapshot(program& p) {
    import_run& run = p.import;
    run.before.reset();
    run.written = {};
    run.parked_pieces = {};
    p.store.set_pins(pin_import, {});
}

bool roll_back_import(program& p) {
    import_run& run = p.import;
    drop_unfinished_piece(p);
    run.input.close();
    run.output.close();
    run.error = pack_error::write_failed;
    for (partial_record& rec : p.parked.partial_ldlist) {
        if (valid_slot(rec.slot) && run.written[static_cast<std::size_t>(rec.slot)]) {
            rec.slot = -1;
        }
    }
    for (int k = 0; k < parked_records; ++k) {
        if (run.parked_pieces[static_cast<std::size_t>(k)] && p.parked.tmp_ldlist[k].present()) {
            drop_parked_piece(p, k);
        }
    }
    if (run.before) {
        p.messages = run.before->messages;
        p.background_music = run.before->background_music;
        p.linked_music = run.before->linked_music;
        p.pack_info = run.before->pack_info;
        p.reminder = run.before->reminder;
    }
    // A written sound a player has open goes when the player closes it.
    for (int slot = 0; slot < slot_count; ++slot) {
        if (run.written[static_cast<std::size_t>(slot)]) {
            p.store.mark_in_use(slot);
            p.store.release_slot(slot);
        }
    }
    const slot_set named = table_slots(p);
    for (int slot = 0; slot < slot_count; ++slot) {
        if (named[static_cast<std::size_t>(slot)]) {
            p.store.mark_in_use(slot);
        }
    }
    forget_import_snapshot(p);
    return false;
}

} // namespace qorlum
