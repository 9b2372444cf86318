#include "state/state_file.h"

#include "library/bytes.h"
#include "library/raw_file.h"
#include "library/staged_file.h"
#include "model/program.h"
#include "state/own_messages_file.h"
#include "state/reclaim.h"

#include <sys/stat.h>
#include <unistd.h>

namespace qorlum {

namespace {

// The most a valid file can hold: 127 entries in each table.
constexpr std::size_t max_state_size = state_fixed_size + 127 * (mes_blk_size + 2 * mus_blk_size);

// A count byte is signed; 128 and above mean an empty table with no entries stored.
std::size_t stored_entries(std::uint8_t count_byte) {
    auto c = static_cast<std::int8_t>(count_byte);
    return c > 0 ? static_cast<std::size_t>(c) : 0;
}

template <class T, std::size_t N, class Decode>
std::vector<T> read_entries(byte_reader& in, Decode decode) {
    std::size_t n = stored_entries(in.u8());
    std::vector<T> out;
    if (!in.ok() || in.remaining() < n * N) {
        in.fail();
        return out;
    }
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        out.push_back(decode(in.bytes(N).template first<N>()));
    }
    return out;
}

template <class T, std::size_t N> void write_entries(byte_writer& out, const blklist<T>& table) {
    out.i8(table.count);
    std::uint8_t buf[N];
    for (const T& entry : table.entries()) {
        encode(entry, std::span<std::uint8_t, N>(buf));
        out.bytes(buf, N);
    }
}

template <class T> void apply_table(const std::vector<T>& from, blklist<T>& table) {
    // Of a longer list only the last `capacity` entries are kept, in file order.
    std::size_t skip = from.size() > static_cast<std::size_t>(table.capacity)
                           ? from.size() - static_cast<std::size_t>(table.capacity)
                           : 0;
    std::size_t n = from.size() - skip;
    for (std::size_t i = 0; i < n; ++i) {
        table.items[i] = from[skip + i];
    }
    table.count = static_cast<std::int8_t>(n);
}

std::optional<std::vector<std::uint8_t>> read_whole_file(const std::filesystem::path& path) {
    raw_file f = raw_file::open_read(path);
    if (!f) {
        return std::nullopt;
    }
    // One byte more than a valid file can hold tells an oversized file from a full one.
    std::vector<std::uint8_t> bytes(max_state_size + 1);
    bytes.resize(f.read(bytes));
    return bytes;
}

bool is_valid_state_file(const std::filesystem::path& path) {
    auto bytes = read_whole_file(path);
    return bytes && decode_state(*bytes).has_value();
}

// What a save writes of the program: its own tables and texts, or, while an import runs, those
// of the snapshot its descriptor replaced. Only the save that follows the run commits it.
struct state_view {
    const message_table& messages;
    const music_table& background_music;
    const music_table& linked_music;
    const pack_info_block& pack_info;
    const reminder_block& reminder;
    const own_messages& own; // written beside the state file
};

state_view saved_view(const program& p) {
    if (const auto& b = p.import.before) {
        return {b->messages,  b->background_music, b->linked_music,
                b->pack_info, b->reminder,         b->own};
    }
    return {p.messages, p.background_music, p.linked_music, p.pack_info, p.reminder, p.own};
}

std::vector<std::uint8_t> encode_state(const program& p, const state_view& v) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(max_state_size);
    byte_writer out(bytes);
    std::uint8_t settings[settings_size];
    encode(p.settings, std::span<std::uint8_t, settings_size>(settings));
    out.bytes(settings, settings_size);
    write_entries<mes_blk, mes_blk_size>(out, v.messages);
    write_entries<mus_blk, mus_blk_size>(out, v.background_music);
    write_entries<mus_blk, mus_blk_size>(out, v.linked_music);
    std::uint8_t pack_info[pack_info_size];
    encode(v.pack_info, std::span<std::uint8_t, pack_info_size>(pack_info));
    out.bytes(pack_info, pack_info_size);
    std::uint8_t reminder[reminder_size];
    encode(v.reminder, std::span<std::uint8_t, reminder_size>(reminder));
    out.bytes(reminder, reminder_size);
    std::uint8_t load_source[load_source_size];
    encode(p.load_source, std::span<std::uint8_t, load_source_size>(load_source));
    out.bytes(load_source, load_source_size);
    return bytes;
}

} // namespace

std::vector<std::uint8_t> encode_state(const program& p) {
    return encode_state(p, saved_view(p));
}

std::optional<state_image> decode_state(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < state_fixed_size) {
        return std::nullopt;
    }
    byte_reader in(bytes);
    state_image image;
    image.settings = decode_settings(in.bytes(settings_size).first<settings_size>());
    image.messages = read_entries<mes_blk, mes_blk_size>(in, decode_mes_blk);
    image.background_music = read_entries<mus_blk, mus_blk_size>(in, decode_mus_blk);
    image.linked_music = read_entries<mus_blk, mus_blk_size>(in, decode_mus_blk);
    if (!in.ok() || in.remaining() != pack_info_size + reminder_size + load_source_size) {
        return std::nullopt;
    }
    image.pack_info = decode_pack_info(in.bytes(pack_info_size).first<pack_info_size>());
    image.reminder = decode_reminder(in.bytes(reminder_size).first<reminder_size>());
    image.load_source = decode_load_source(in.bytes(load_source_size).first<load_source_size>());
    return image;
}

void apply_state(const state_image& image, program& p) {
    p.settings = image.settings;
    apply_table(image.messages, p.messages);
    apply_table(image.background_music, p.background_music);
    apply_table(image.linked_music, p.linked_music);
    p.pack_info = image.pack_info;
    p.reminder = image.reminder;
    p.load_source = image.load_source;
}

namespace {

bool present(const std::filesystem::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// Every audio file there is: a run that could not read its state file keeps them all, since the
// user may still want the sounds the lost file named.
slot_set existing_audio_files(const audio_store& store) {
    slot_set out{};
    for (int slot = 0; slot < slot_count; ++slot) {
        out[static_cast<std::size_t>(slot)] = present(store.path_of(slot));
    }
    return out;
}

struct loaded_state {
    state_origin origin = state_origin::defaults;
    bool damaged = false;
};

// Reads the state into the program and pins what the file read names; writes nothing.
loaded_state load_into(program& p) {
    const bool file_there = present(p.file(state_file_name));
    for (state_origin origin : {state_origin::file, state_origin::backup}) {
        auto bytes = read_whole_file(
            p.file(origin == state_origin::file ? state_file_name : state_backup_name));
        if (!bytes) {
            continue;
        }
        if (auto image = decode_state(*bytes)) {
            apply_state(*image, p);
            p.own = read_own_messages(p.directory(), *bytes, p.messages);
            reclaim(p);
            p.store.set_pins(pin_saved, table_slots(p));
            return {origin, file_there && origin != state_origin::file};
        }
    }
    if (file_there) {
        p.store.set_pins(pin_kept, existing_audio_files(p.store));
    }
    p.own = own_messages{true, {}}; // an empty table: every message from now on is tracked
    return {state_origin::defaults, file_there};
}

// A damaged "qorlum.dat" is kept beside it before anything replaces it; a file kept earlier is
// never overwritten. False when there is no such copy.
bool keep_damaged_file(const program& p) {
    const auto damaged = p.file(state_damaged_name);
    if (present(damaged)) {
        return true;
    }
    return ::link(p.file(state_file_name).c_str(), damaged.c_str()) == 0;
}

std::string damage_message(state_origin origin, bool kept) {
    std::string line = "The saved programme qorlum.dat could not be read";
    line += origin == state_origin::backup
                ? "; the previous one (qorlum.bak) was loaded instead"
                : " and there is no good backup; the player starts with an empty programme and "
                  "keeps every audio file";
    line += kept ? "; the damaged file is kept as qorlum.dat.damaged"
                 : "; the damaged file could not be kept";
    return line;
}

// The backup after a save: the file the save replaced when that file was whole (linked aside
// as `staged`), else (the first save, or one after a damaged file) a copy of the new file,
// unless a good backup is there. A copy and not a link: a backup sharing the new file's inode
// would be damaged with it. Either way the directory is flushed after the backup's rename.
void refresh_backup(program& p, bool replaced_good, const std::filesystem::path& staged,
                    std::span<const std::uint8_t> bytes) {
    const auto backup = p.file(state_backup_name);
    if (!replaced_good) {
        if (!is_valid_state_file(backup)) {
            (void)replace_file(backup, staged, bytes);
        }
        return;
    }
    if (!rename_into_place(staged, backup)) {
        remove_file(staged); // gone already when only the flush failed
    }
}

// The slots a state image's tables name.
slot_set image_slots(const state_image& image) {
    slot_set out{};
    auto add = [&out](const auto& entries) {
        for (const auto& entry : entries) {
            if (valid_slot(entry.slot)) {
                out[static_cast<std::size_t>(entry.slot)] = true;
            }
        }
    };
    add(image.messages);
    add(image.background_music);
    add(image.linked_music);
    return out;
}

// Audio files that neither the state just loaded, nor the backup beside it, nor a pin or a
// parked import names: what a writer killed between committing a state and the deletes that
// state owed left behind (a message deleted, an import replacing sounds). No later sweep would
// see them, since the store only frees slots it knows to be in use. Only after a clean load of
// qorlum.dat: after a damaged one, the file kept as .damaged may still name them.
//
// A file only the backup names stays for now, but is taken into the store as in use: the
// writer's save then gives it up as it gives up the audio of an entry just deleted (the backup
// it makes is the state just loaded, which does not name it). Otherwise it would outlive that
// save, named by nothing, until a second writer came.
void remove_orphaned_audio(program& p) {
    slot_set backed_up{};
    if (auto bytes = read_whole_file(p.file(state_backup_name))) {
        if (auto image = decode_state(*bytes)) {
            backed_up = image_slots(*image);
        }
    }
    auto& flags = p.store.flag_table();
    for (int slot = 0; slot < slot_count; ++slot) {
        const auto i = static_cast<std::size_t>(slot);
        if ((flags[slot] & slot_in_use) || p.store.pinned(slot) ||
            !present(p.store.path_of(slot))) {
            continue;
        }
        if (backed_up[i]) {
            flags[slot] |= slot_in_use;
        } else {
            p.store.delete_file(slot);
        }
    }
}

} // namespace

state_origin load_state(program& p) {
    return load_into(p).origin;
}

state_load_report load_state_to_write(program& p) {
    // The caller is the directory's one writer: what a writer killed mid-save left goes.
    // (The last is the remembered output device's temporary file.)
    for (const char* base :
         {state_temp_name, state_backup_name, own_messages_temp_name, "qorlum.devices.tmp"}) {
        remove_stale_temporaries(p.directory(), base);
    }
    const loaded_state loaded = load_into(p);
    if (loaded.origin == state_origin::file && !loaded.damaged) {
        remove_orphaned_audio(p);
    }
    state_load_report report{loaded.origin, loaded.damaged, {}};
    if (loaded.damaged) {
        report.message = damage_message(loaded.origin, keep_damaged_file(p));
    }
    return report;
}

bool save_state(program& p) {
    reclaim(p);
    const state_view saved = saved_view(p);
    const std::vector<std::uint8_t> bytes = encode_state(p, saved);
    const auto target = p.file(state_file_name);
    auto next = staged_file::create(target, per_process_name(p.file(state_temp_name)));
    if (!next || !next->append(bytes) || !next->flush()) {
        return false;
    }
    const auto replaced = read_whole_file(target);
    const bool replaced_good = replaced && decode_state(*replaced).has_value();
    // Which user messages are the shop's, for this file and for the one it replaces, is on the
    // disk before the rename: whichever of the two a load finds, it finds its list.
    if (!write_own_messages(p.directory(), saved.own, bytes,
                            replaced_good ? std::optional<std::span<const std::uint8_t>>(*replaced)
                                          : std::nullopt)) {
        return false;
    }
    // The file being replaced is linked aside first, to become the backup once the new file is
    // in place; a damaged one is kept as such instead, and a good backup is never replaced by a
    // bad file.
    const auto staged_backup = per_process_name(p.file(state_backup_name));
    if (replaced_good) {
        remove_file(staged_backup);
        if (::link(target.c_str(), staged_backup.c_str()) != 0) {
            // Without a backup the save still holds: the backup is only ever a second copy.
        }
    } else if (present(target)) {
        keep_damaged_file(p);
    }
    const bool committed = next->commit();
    if (!next->renamed()) {
        remove_file(staged_backup);
        return false;
    }
    const slot_set named = table_slots(saved.messages, saved.background_music, saved.linked_music);
    if (!committed) {
        // The new file is in place but perhaps not on the disk: what either file names stays.
        slot_set both = p.store.pinned_slots(pin_saved);
        for (std::size_t s = 0; s < both.size(); ++s) {
            both[s] = both[s] || named[s];
        }
        p.store.set_pins(pin_saved, both);
        remove_file(staged_backup);
        return false;
    }
    refresh_backup(p, replaced_good, staged_backup, bytes);
    // Only now does no file on disk name the audio this save gave up.
    p.store.set_pins(pin_saved, named);
    return true;
}

} // namespace qorlum
