/*
 * Starts and steps an import run for either load source, and holds the steps of writing one sound.
 * For each sound a pack-file run creates the audio file, decodes blocks until the sound is
 * complete, has the file synced and closed, and only then gives its slot to the table entries. The
 * state between calls lives in p.import, and whichever way a run ends, its files are closed and
 * its snapshot dropped before the end is reported.
 */
#include "import/pack_import.h"

#include "import/import_branches.h"
#include "import/import_rollback.h"
#include "model/disk_parking.h"
#include "model/program.h"
#include "recording/user_messages.h"

#include <type_traits>

namespace qorlum {

namespace {

template <class T>
void give_slot(blklist<T>& table, const own_messages& own, const item_header& h, int slot) {
    for (T& entry : table.entries()) {
        if constexpr (std::is_same_v<T, mes_blk>) {
            // A message part applied by now left `own` whole; without one, a marked record
            // `own` does not name is taken for the shop's and keeps its audio.
            if (shop_message(own, entry, {})) {
                continue; // the shop's own recording, never a pack's sound
            }
        }
        // The search goes on after a match, so every entry with this identity shares the one audio
        // file.
        if (same_sound(entry, h)) {
            entry.slot = static_cast<std::int16_t>(slot);
        }
    }
}

bool from_pack_file(const program& p) {
    return p.load_source.source_kind == source_pack_file;
}

} // namespace

bool begin_import(program& p) {
    close_import_files(p); // a run left open by an earlier load is abandoned
    p.import.error = pack_error::none;
    p.import.refused_pack_messages = 0;
    p.import.refused_user_messages = 0;
    p.import.missing_sounds = 0;
    p.import.sounds_finished = 0;
    p.import.sounds_failed = 0;
    const bool begun = from_pack_file(p) ? begin_pack_file_import(p) : begin_disk_import(p);
    if (!begun && p.import.on_import_end) {
        p.import.on_import_end(false, p.import.error); // refused at once
    }
    return begun;
}

bool import_step(program& p) {
    const bool more = from_pack_file(p) ? pack_file_import_step(p) : disk_import_step(p);
    if (!more) {
        close_import_files(p); // the run has ended: what it did stays
        if (p.import.on_import_end) {
            p.import.on_import_end(p.import.applied, p.import.error);
        }
    }
    return more;
}

void close_import_files(program& p) {
    drop_unfinished_piece(p);
    p.import.input.close();
    p.import.output.close();
    forget_import_snapshot(p);
}

// When the sound's data ends exactly with the block, its checksum byte is still unread and is
// fetched on its own. That byte is not part of the returned `got`, which the caller compares with
// `r.used` to step back over what it read too far.
decoded_block decode_next_block(program& p) {
    import_run& run = p.import;
    const std::size_t got = run.input.read(run.in_block);
    file_sink sink(run.output);
    const decode_result r = decode_block(
        run.decoder, std::span<const std::uint8_t>(run.in_block).first(got), run.out_block, sink);
    if (r.complete && r.checksum_pending) {
        std::uint8_t b = 0;
        const bool more = run.input.read(std::span<std::uint8_t>(&b, 1)) == 1;
        check_trailing_checksum(run.decoder, more ? std::optional<std::uint8_t>(b) : std::nullopt);
    }
    return {got, r, sink.failed};
}

raw_file create_run_sound_file(program& p, int slot) {
    raw_file f = p.store.create_sound_file(slot);
    if (f && valid_slot(slot)) {
        // Marked only once the file exists, so a failed creation does not claim the slot for this
        // run.
        p.import.written[static_cast<std::size_t>(slot)] = true;
        p.import.continued[static_cast<std::size_t>(slot)] = false;
    }
    return f;
}

// False means a failed sync, on which the pack-file import rolls back. A sound with a decoder
// error skips the sync, since no entry will be given its slot, and returns true so that the run
// goes on.
bool sound_file_done(program& p) {
    import_run& run = p.import;
    const bool ok = run.decoder.error != 0 || run.output.sync();
    run.output.close();
    return ok;
}

// Call it after sound_file_done has succeeded, so that no entry names a file whose data is not yet
// synced. A sound that failed leaves the entries and the slot's in-use mark alone, but still
// counts as finished: five sounds with one bad checksum give 5 finished and 1 failed.
void complete_sound(program& p) {
    import_run& run = p.import;
    const bool ok = run.decoder.error == 0;
    if (ok) {
        give_slot(p.messages, p.own, run.header, run.slot);
        give_slot(p.background_music, p.own, run.header, run.slot);
        give_slot(p.linked_music, p.own, run.header, run.slot);
        p.store.mark_in_use(run.slot);
    }
    ++run.sounds_finished;
    run.sounds_failed += ok ? 0 : 1;
    if (run.on_sound_complete) {
        run.on_sound_complete({run.header.id, run.header.length, run.slot, ok});
    }
}

} // namespace qorlum
