/*
 * Manages two fixed sets of parked records, temporary pieces and partial imports, each filled in a
 * ring by its own next index. A later disk's header is matched against them to continue a sound,
 * and parking into a full ring displaces the oldest turn. A partial import's record holds a store
 * slot, so it is released whenever the record is overwritten or discarded.
 */
#include "model/disk_parking.h"

#include "model/program.h"

namespace qorlum {

namespace {

int advance(int& next) {
    const int taken = next;
    next = (next + 1) % parked_records;
    return taken;
}

} // namespace

// Equal offsets mean the saved decoder stopped exactly where this piece begins.
int find_partial_import(const parked_work& parked, const item_header& header) {
    for (int k = 0; k < parked_records; ++k) {
        const partial_record& rec = parked.partial_ldlist[k];
        if (rec.slot >= 0 && same_sound(rec, header) &&
            rec.state.bytes_fed == header.piece_offset) {
            return k;
        }
    }
    return -1;
}

int find_parked_piece(const parked_work& parked, const item_header& header, std::int32_t offset) {
    for (int k = 0; k < parked_records; ++k) {
        const tmp_record& rec = parked.tmp_ldlist[k];
        if (rec.present() && same_sound(rec, header) && rec.piece_offset == offset) {
            return k;
        }
    }
    return -1;
}

int park_piece(parked_work& parked, const item_header& header, std::int32_t now) {
    const int k = advance(parked.next_tmp);
    parked.tmp_ldlist[k] = {header.id, header.length, header.piece_offset, now};
    return k;
}

void drop_parked_piece(program& p, int record) {
    p.parked.tmp_ldlist[record].piece_offset = 0;
    remove_file(parked_piece_path(p, record));
}

// The record is the one before `next_tmp`. Adding `parked_records` before the modulo keeps the
// result from going negative when the index has wrapped to 0.
void drop_unfinished_piece(program& p) {
    import_run& run = p.import;
    if (run.output && run.mode == output_mode::copy) {
        run.output.close();
        // Parking advanced the index past the record being copied into, and nothing parks a
        // piece while a copy runs.
        drop_parked_piece(p, (p.parked.next_tmp + parked_records - 1) % parked_records);
    }
}

void park_partial_import(program& p, std::int32_t now) {
    import_run& run = p.import;
    partial_record& rec = p.parked.partial_ldlist[advance(p.parked.next_partial)];
    // Must precede the assignment below, which overwrites the record's only note of the old slot.
    if (rec.slot >= 0) {
        p.store.release_slot(rec.slot);
    }
    rec = {static_cast<std::int16_t>(run.slot), run.header.id, run.header.length, now, run.decoder};
    p.store.mark_in_use(run.slot);
}

void discard_parked_work(program& p) {
    for (int k = 0; k < parked_records; ++k) {
        if (p.parked.tmp_ldlist[k].present()) {
            drop_parked_piece(p, k);
        }
        partial_record& rec = p.parked.partial_ldlist[k];
        if (rec.slot >= 0) {
            p.store.release_slot(rec.slot);
            // Marks the record empty, so a second call does not release the slot again.
            rec.slot = -1;
        }
    }
}

std::filesystem::path parked_piece_path(const program& p, int record) {
    return p.file(tmp_piece_file_name(record));
}

} // namespace qorlum
