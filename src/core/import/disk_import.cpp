// The disk branch of the import (load source kind 0): a set of floppy disks in drive A or B,
// each with the descriptor in "mes.dat" and/or "mus.dat" and the audio in "a.aud", "b.aud", ...
// Each audio file holds one item header and one piece of that sound's stream. The disks may
// come in any order: a piece whose predecessor has not been read yet is copied into a
// temporary piece file, and a sound whose next piece has not arrived is parked as a partial
// import with its decoder state, to be continued by whichever disk brings that piece.
#include "import/disk_descriptor.h"
#include "import/import_branches.h"
#include "import/import_rollback.h"
#include "import/list_apply.h"
#include "import/pack_import.h"
#include "model/disk_files.h"
#include "model/disk_parking.h"
#include "model/program.h"
#include "pack/descriptor.h"
#include "pack/pack_layout.h"
#include "state/reclaim.h"

#include <climits>
#include <optional>

namespace qorlum {

namespace {

std::optional<std::filesystem::path> source_drive(const program& p) {
    return drive_directory(p.drives, p.load_source.source_drive);
}

// A descriptor file's part, read and checked whole; a part that does not lie inside its file
// counts as an invalid file. `why` says why there is none.
template <class Part>
std::optional<Part> read_disk_part(program& p, const std::filesystem::path& file,
                                   bool (*parse)(byte_reader&, Part&), pack_error& why) {
    const auto bytes = read_disk_descriptor(p.import, file, &why);
    if (!bytes) {
        return std::nullopt;
    }
    byte_reader in(*bytes);
    Part part;
    if (!parse(in, part)) {
        why = pack_error::disk_descriptor;
        return std::nullopt;
    }
    return part;
}

template <class T> bool awaits(const blklist<T>& table, const item_header& h) {
    for (const T& entry : table.entries()) {
        if (same_sound(entry, h) && entry.slot < 0) {
            return true;
        }
    }
    return false;
}

// Some entry waits for the header's sound.
bool awaited(const program& p, const item_header& h) {
    return awaits(p.messages, h) || awaits(p.background_music, h) || awaits(p.linked_music, h);
}

// The sound starts on this disk: a fresh slot's audio file. False when the import must end:
// there is no free slot, or the file cannot be created (then the run is rolled back).
bool start_sound(program& p) {
    import_run& run = p.import;
    run.slot = p.store.find_free_slot();
    if (run.slot < 0) {
        run.input.close();
        return false;
    }
    run.output = create_run_sound_file(p, run.slot);
    if (!run.output) {
        return roll_back_import(p);
    }
    run.decoder = start_state(run.header.length);
    run.mode = output_mode::decode;
    return true;
}

// A later piece: it continues a partial import, or it waits in a temporary piece file.
void start_later_piece(program& p) {
    import_run& run = p.import;
    const int partial = find_partial_import(p.parked, run.header);
    if (partial >= 0) {
        partial_record& rec = p.parked.partial_ldlist[partial];
        run.slot = rec.slot;
        run.decoder = rec.state;
        rec.slot = -1;
        // A rollback cuts the file back and parks the partial import again.
        run.written[static_cast<std::size_t>(run.slot)] = true;
        run.continued[static_cast<std::size_t>(run.slot)] = true;
        run.output = raw_file::open_append(p.store.path_of(run.slot));
        run.mode = output_mode::decode;
    } else {
        const int k = park_piece(p.parked, run.header, p.clock.now);
        run.parked_pieces[static_cast<std::size_t>(k)] = true;
        run.output = raw_file::create(parked_piece_path(p, k));
        run.mode = output_mode::copy;
    }
    if (!run.output) {
        run.input.close(); // the piece is skipped; the next step tries the next letter
    }
}

// Opens the next disk audio file and starts its piece. False when the disk has no more files,
// or a sound cannot be given a file.
bool open_next_disk_file(program& p) {
    import_run& run = p.import;
    const auto drive = source_drive(p);
    const auto letter = static_cast<unsigned char>(run.next_disk_letter);
    if (!drive || letter < static_cast<unsigned char>(first_disk_letter) ||
        letter > static_cast<unsigned char>(last_disk_letter)) {
        return false;
    }
    run.next_disk_letter = static_cast<char>(letter + 1);
    run.input =
        import_input(run.open_source(*drive / disk_audio_name(static_cast<char>(letter))).source);
    if (!run.input) {
        return false;
    }
    std::uint8_t head[item_header_size];
    if (run.input.read(head) != item_header_size) {
        run.input.close();
        return true;
    }
    run.header = decode_item_header(head);
    // The decoder counts a length of 2^31 or more down as negative: it would end the sound at
    // once and could give an entry an empty file. Such a header is as good as unreadable.
    if (run.header.length > static_cast<std::uint32_t>(INT32_MAX)) {
        run.input.close();
        return true;
    }
    run.piece_start = run.header.piece_offset;
    if (!awaited(p, run.header)) {
        run.input.close(); // nobody waits for this sound
        return true;
    }
    if (run.header.piece_offset == 0) {
        return start_sound(p);
    }
    start_later_piece(p);
    return true;
}

bool copy_step(program& p) {
    import_run& run = p.import;
    const std::size_t got = run.input.read(run.in_block);
    if (!run.output.write_all(std::span<const std::uint8_t>(run.in_block).first(got))) {
        return roll_back_import(p); // no piece rather than a piece cut short, and no run
    }
    if (got == import_block_size) {
        return true;
    }
    run.output.close();
    run.input.close();
    return true;
}

// The piece ended before the sound: continue from a parked piece that starts where this one
// ended, or park the sound until a later disk brings it.
void piece_ended(program& p) {
    import_run& run = p.import;
    run.input.close();
    // Only a piece that brought bytes is continued: a parked piece that turned out empty (or
    // unreadable) would otherwise lead back to itself, or to a twin, for ever.
    const std::int32_t fed = run.decoder.bytes_fed;
    const int k = fed != run.piece_start ? find_parked_piece(p.parked, run.header, fed) : -1;
    if (k >= 0) {
        p.parked.tmp_ldlist[k].time = 0; // used: the next reclaim deletes it
        run.input = import_input(run.open_source(parked_piece_path(p, k)).source);
        if (run.input) {
            run.piece_start = fed;
            return;
        }
    }
    park_partial_import(p, p.clock.now);
    run.output.close();
}

bool decode_step(program& p) {
    const auto [got, r, write_failed] = decode_next_block(p);
    if (write_failed) {
        return roll_back_import(p);
    }
    if (r.complete) {
        // Whatever follows the checksum byte in the file is ignored.
        p.import.input.close();
        if (!sound_file_done(p)) {
            return roll_back_import(p);
        }
        complete_sound(p);
        return true;
    }
    if (got < import_block_size) {
        piece_ended(p);
    }
    return true;
}

} // namespace

bool begin_disk_import(program& p) {
    p.import.error = pack_error::none;
    p.import.applied = false;
    const auto drive = source_drive(p);
    if (!drive) {
        p.import.error = pack_error::no_drive;
        return false;
    }
    // Both descriptor files are read before either is applied: a disk whose messages leave no
    // room for the shop's user messages changes nothing, its music included.
    pack_error messages_why = pack_error::none;
    pack_error music_why = pack_error::none;
    const auto messages = read_disk_part<message_part>(p, *drive / disk_messages_name,
                                                       parse_message_part, messages_why);
    const auto music =
        read_disk_part<music_part>(p, *drive / disk_music_name, parse_music_part, music_why);
    if (!messages && !music) {
        // A file that is there but not valid says more than one that is absent.
        p.import.error = messages_why != pack_error::not_found ? messages_why : music_why;
        return false;
    }
    if (messages) {
        const message_room room = room_for(p.messages, p.own, messages->messages);
        if (!room.fits()) {
            p.import.refused_pack_messages = room.pack_messages;
            p.import.refused_user_messages = room.user_messages;
            p.import.error = pack_error::crowds_user_messages;
            return false;
        }
    }
    take_import_snapshot(p);
    if (messages) {
        apply_message_part(p, *messages); // fits: the room was counted just now
    }
    if (music) {
        apply_music_part(p, *music);
    }
    p.import.applied = true;
    // The audio of entries the new lists dropped goes now, unless a state file on disk or the
    // way back of this run still names it.
    reclaim(p);
    p.import.next_disk_letter = first_disk_letter;
    return true;
}

bool disk_import_step(program& p) {
    import_run& run = p.import;
    if (!run.input) {
        return open_next_disk_file(p);
    }
    if (!run.output) {
        run.input.close(); // not reached: every started piece has its output open
        return true;
    }
    return run.mode == output_mode::copy ? copy_step(p) : decode_step(p);
}

} // namespace qorlum
