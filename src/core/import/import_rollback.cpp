#include "import/import_rollback.h"

#include "model/disk_parking.h"
#include "model/program.h"
#include "state/reclaim.h"

namespace qorlum {

void take_import_snapshot(program& p) {
    import_run& run = p.import;
    run.before = import_snapshot{p.messages, p.background_music, p.linked_music, p.pack_info,
                                 p.reminder, p.parked,           p.own};
    run.written = {};
    run.continued = {};
    run.parked_pieces = {};
    p.store.set_pins(pin_import, table_slots(p));
}

void forget_import_snapshot(program& p) {
    import_run& run = p.import;
    run.before.reset();
    run.written = {};
    run.continued = {};
    run.parked_pieces = {};
    p.store.set_pins(pin_import, {});
}

namespace {

// The bytes a parked partial import's file held when it was parked: its decoded samples.
std::int64_t parked_size(const partial_record& rec) {
    return static_cast<std::int64_t>(rec.length) - rec.state.samples_left;
}

// A partial import of an earlier run that this run continued gets its record back, its file cut
// back to what it held; one whose file went or was taken for a new sound (displaced by this
// run) is lost. Returns the slots given back, which the run's release then spares.
slot_set restore_partial_imports(program& p, const parked_work& before) {
    const import_run& run = p.import;
    slot_set kept{};
    for (int k = 0; k < parked_records; ++k) {
        const partial_record& rec = before.partial_ldlist[k];
        p.parked.partial_ldlist[k] = {};
        if (!valid_slot(rec.slot)) {
            continue;
        }
        const auto s = static_cast<std::size_t>(rec.slot);
        if (run.written[s] && !run.continued[s]) {
            continue;
        }
        const auto path = p.store.path_of(rec.slot);
        std::error_code ec;
        const auto size = std::filesystem::file_size(path, ec);
        if (ec || static_cast<std::int64_t>(size) < parked_size(rec)) {
            continue;
        }
        std::filesystem::resize_file(path, static_cast<std::uintmax_t>(parked_size(rec)), ec);
        if (ec) {
            continue;
        }
        p.parked.partial_ldlist[k] = rec;
        p.store.mark_in_use(rec.slot);
        kept[static_cast<std::size_t>(rec.slot)] = true;
    }
    p.parked.next_partial = before.next_partial;
    return kept;
}

// A piece this run parked goes with its file; the records of earlier runs' pieces come back
// (one this run used is young again) unless this run overwrote their file.
void restore_parked_pieces(program& p, const parked_work& before) {
    const import_run& run = p.import;
    for (int k = 0; k < parked_records; ++k) {
        if (run.parked_pieces[static_cast<std::size_t>(k)]) {
            drop_parked_piece(p, k);
        } else {
            p.parked.tmp_ldlist[k] = before.tmp_ldlist[k];
        }
    }
    p.parked.next_tmp = before.next_tmp;
}

} // namespace

bool roll_back_import(program& p) {
    import_run& run = p.import;
    drop_unfinished_piece(p);
    run.input.close();
    run.output.close();
    run.error = pack_error::write_failed;
    slot_set spared{};
    if (run.before) {
        p.messages = run.before->messages;
        p.background_music = run.before->background_music;
        p.linked_music = run.before->linked_music;
        p.pack_info = run.before->pack_info;
        p.reminder = run.before->reminder;
        p.own = run.before->own;
        spared = restore_partial_imports(p, run.before->parked);
        restore_parked_pieces(p, run.before->parked);
    }
    // A written sound a player has open goes when the player closes it.
    for (int slot = 0; slot < slot_count; ++slot) {
        const auto s = static_cast<std::size_t>(slot);
        if (run.written[s] && !spared[s]) {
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
