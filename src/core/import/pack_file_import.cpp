// The pack-file branch of the import (load source kind 1): "audpck.qor" in the working
// directory, else in `source_directory` (or the file the tools name). The whole pack is read
// once before anything changes: the descriptor when the import begins, then every item, a
// block per step, a whole sound with its checksum, and nothing after the last item. Only then
// is the descriptor applied and each audio item decoded into a fresh audio file, one block per
// step.
#include "import/import_branches.h"
#include "import/import_rollback.h"
#include "import/list_apply.h"
#include "import/pack_import.h"
#include "import/source_folder.h"
#include "model/program.h"
#include "pack/descriptor.h"
#include "pack/pack_layout.h"
#include "pack/pack_reader.h"

#include <optional>
#include <system_error>

namespace qorlum {

// The check of a pack file between its steps: the descriptor it applies when every item has
// been found whole.
struct pack_check {
    descriptor parts;
    std::int64_t items_offset = 0;
    item_walk walk;
    std::size_t items = 0;
    std::vector<item_header> carried; // the headers of the items found so far
};

namespace {

// The second place tried: source_directory, then a separator unless it already ends in one,
// then the pack file's name. A directory ending in '\\' counts as ending in a separator as
// one ending in '/' does: the load source may hold a directory written with backslashes, and
// its last one is the separator, never part of a name. A relative directory is taken from the
// working directory; the text is only ever used as a path.
std::filesystem::path source_directory_pack(const program& p) {
    std::string dir = source_folder(p); // the whole folder, however long
    if (!dir.empty() && dir.back() == '\\') {
        dir.back() = '/';
    } else if (dir.empty() || dir.back() != '/') {
        dir.push_back('/');
    }
    const std::filesystem::path path = dir + pack_file_name;
    return path.is_absolute() ? path : p.directory() / path;
}

// The first place where a pack file opens. When none does, the failure told is the first
// that is more than an absent file: a FIFO or an unreadable file under the pack's name says
// more than "no pack was found".
opened_source open_pack(const program& p) {
    open_failure why = open_failure::not_found;
    for (const std::filesystem::path& place : pack_file_places(p)) {
        opened_source opened = p.import.open_source(place);
        if (opened.source) {
            return opened;
        }
        if (why == open_failure::not_found) {
            why = opened.failure;
        }
    }
    return {nullptr, why};
}

bool refuse(program& p, pack_error why) {
    p.import.error = why;
    return false;
}

// The pack's messages and the shop's user messages must fit the table together; a pack that
// would push user messages out is refused before anything changes.
pack_error room_problem(program& p, const descriptor& d) {
    if (!d.messages) {
        return pack_error::none;
    }
    const message_room room = room_for(p.messages, p.own, d.messages->messages);
    if (room.fits()) {
        return pack_error::none;
    }
    p.import.refused_pack_messages = room.pack_messages;
    p.import.refused_user_messages = room.user_messages;
    return pack_error::crowds_user_messages;
}

bool remove_existing(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::remove(path, ec);
}

// The pack cannot go on: the files are closed and the pack file stays for another try.
bool end_pack(program& p) {
    close_import_files(p);
    return false;
}

// Every item has been read: the import went well unless a sound failed on the way (the file
// changed since it was checked), and only then does the player's own pack file go.
bool finish_pack(program& p) {
    close_import_files(p);
    if (p.import.error == pack_error::none) {
        delete_pack_file(p);
    }
    return false;
}

enum class item_start { started, pack_ended, write_failed };

// Between items: reads the next item header and creates the audio file of a free slot. No free
// slot ends the pack as its end does; a file that cannot be created is a write that failed.
item_start start_item(program& p) {
    import_run& run = p.import;
    std::uint8_t head[item_header_size];
    if (run.input.read(head) != item_header_size) {
        run.error = pack_error::item_cut_short; // the file changed since it was checked
        return item_start::pack_ended;
    }
    run.header = decode_item_header(head);
    run.slot = p.store.find_free_slot();
    if (run.slot < 0) {
        run.error = pack_error::no_free_slot;
        return item_start::pack_ended;
    }
    run.output = create_run_sound_file(p, run.slot);
    if (!run.output) {
        return item_start::write_failed;
    }
    run.mode = output_mode::decode;
    run.decoder = start_state(run.header.length);
    return item_start::started;
}

// The check found the pack damaged (or the file could not be stepped back in): refused, with
// nothing changed, the pack file kept.
bool refuse_checked(program& p, pack_error why) {
    p.import.check.reset();
    close_import_files(p);
    return refuse(p, why);
}

// One block of the check. When every item has been read whole, the descriptor is applied and
// the pack is read again from its first item.
bool check_step(program& p) {
    import_run& run = p.import;
    pack_check& c = *run.check;
    const item_walk::step_result r = c.walk.step(run.input, run.in_block);
    if (r.item) {
        ++c.items;
        if (r.item->problem != pack_error::none) {
            return refuse_checked(p, r.item->problem);
        }
        c.carried.push_back(r.item->header);
    }
    if (!r.finished) {
        return true;
    }
    if (!run.input.seek(c.items_offset)) {
        return refuse_checked(p, pack_error::unreadable);
    }
    // A user message may have been recorded (or one sent over the socket) while the pack was
    // checked: the room is counted again right before the descriptor is applied.
    if (const pack_error crowded = room_problem(p, c.parts); crowded != pack_error::none) {
        return refuse_checked(p, crowded);
    }
    // A pack may leave out sounds the installation holds already; one that lacks others was
    // cut short (at an item boundary it is still well formed) or made wrongly, and applying it
    // would replace the programme with entries that have no sound.
    if (const int lacking = sounds_lacking(p, c.parts, c.carried); lacking > 0) {
        p.import.missing_sounds = lacking;
        return refuse_checked(p, pack_error::sounds_missing);
    }
    take_import_snapshot(p);
    apply_descriptor(p, c.parts);
    run.applied = true;
    run.pack_items_left = c.items;
    run.check.reset();
    return true;
}

} // namespace

bool begin_pack_file_import(program& p) {
    import_run& run = p.import;
    run.error = pack_error::none;
    run.applied = false;
    run.check.reset();
    opened_source opened = open_pack(p);
    if (!opened.source) {
        return refuse(p, pack_error_of(opened.failure));
    }
    pack_front front = read_pack_front(*opened.source, run.in_block);
    if (front.error != pack_error::none) {
        return refuse(p, front.error);
    }
    if (const pack_error crowded = room_problem(p, *front.parts); crowded != pack_error::none) {
        return refuse(p, crowded);
    }
    // The items are checked by the steps that follow, before the descriptor is applied: a pack
    // that would stop half-way, or bind an entry to a damaged sound, changes nothing. A pack of
    // any length is checked a block per step, so playback goes on meanwhile.
    const std::int64_t items_offset = front.items_offset();
    run.check = std::make_shared<pack_check>(
        pack_check{std::move(*front.parts), items_offset, item_walk(items_offset), 0, {}});
    run.input = import_input(std::move(opened.source));
    run.pack_items_left = 0;
    run.output.close();
    return true;
}

bool pack_file_import_step(program& p) {
    import_run& run = p.import;
    if (!run.input) {
        return false;
    }
    if (run.check) {
        return check_step(p);
    }
    if (!run.output) {
        if (run.pack_items_left == 0) {
            return finish_pack(p);
        }
        --run.pack_items_left;
        switch (start_item(p)) {
        case item_start::started:
            break;
        case item_start::pack_ended:
            return end_pack(p);
        case item_start::write_failed:
            return roll_back_import(p); // the pack stays for a retry
        }
    }
    const auto [got, r, write_failed] = decode_next_block(p);
    if (write_failed) {
        return roll_back_import(p);
    }
    if (r.complete) {
        if (r.used < got) {
            run.input.seek_relative(-static_cast<std::int64_t>(got - r.used));
        }
        if (!sound_file_done(p)) {
            return roll_back_import(p);
        }
        complete_sound(p);
        if (run.decoder.error != 0 && run.error == pack_error::none) {
            run.error = pack_error::sound_checksum; // the file changed since it was checked
        }
        return true;
    }
    if (got == import_block_size) {
        return true;
    }
    // The pack ended inside a sound (it changed since it was checked): its entries keep waiting.
    run.error = pack_error::sound_cut_short;
    return end_pack(p);
}

bool import_applied(const program& p) {
    return p.import.applied;
}

std::vector<std::filesystem::path> pack_file_places(const program& p) {
    if (!p.import.pack_path.empty()) {
        return {p.import.pack_path};
    }
    return {p.file(pack_file_name), source_directory_pack(p)};
}

void delete_pack_file(program& p) {
    if (!p.import.pack_path.empty()) {
        return; // the user's own file
    }
    for (const std::filesystem::path& place : pack_file_places(p)) {
        if (remove_existing(place)) {
            return;
        }
    }
}

} // namespace qorlum
