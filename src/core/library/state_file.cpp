/*
 * Saves the program's lasting state to one file and reads it back, with a backup to fall back on.
 * The bytes are the settings, three tables each led by a count byte, then the pack info, reminder
 * and load source, in that order in both `encode_state` and `decode_state`. Loading decodes into a
 * separate `state_image` and applies it only when the whole file made sense, so a damaged file
 * changes nothing. Saving writes a temporary file, links the old file as the backup and renames
 * the new one into place; those steps must keep their order.
 */
#include "library/state_file.h"

#include "library/bytes.h"
#include "library/raw_file.h"
#include "library/reclaim.h"
#include "program.h"

#include <unistd.h>

namespace qorlum {

namespace {

// The most a valid file can hold: 127 entries in each table.
constexpr std::size_t max_state_size = state_fixed_size + 127 * (mes_blk_size + 2 * mus_blk_size);

// A count byte is signed; 128 and above mean an empty table with no entries stored.
std::size_t stored_entries(std::uint8_t count_byte) {
    // A byte of 0x7F gives 127 entries, while 0x80 reads as -128 and gives none.
    auto c = static_cast<std::int8_t>(count_byte);
    return c > 0 ? static_cast<std::size_t>(c) : 0;
}

template <class T, std::size_t N, class Decode>
std::vector<T> read_entries(byte_reader& in, Decode decode) {
    std::size_t n = stored_entries(in.u8());
    std::vector<T> out;
    // The size is checked for the whole table before any entry is decoded, so the loop needs no
    // checks of its own. A short table marks the reader as failed and returns empty;
    // `decode_state` looks at that mark once, after all three tables.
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

template <class T, std::size_t N>
void write_entries(byte_writer& out, const blklist<T>& table) {
    // The count goes first because `read_entries` takes it to know how many entries follow.
    out.i8(table.count);
    std::uint8_t buf[N];
    for (const T& entry : table.entries()) {
        encode(entry, std::span<std::uint8_t, N>(buf));
        out.bytes(buf, N);
    }
}

// With 12 entries and a capacity of 10, `skip` is 2 and entries 2 to 11 land in items 0 to 9.
// Items past the new count are left as they were.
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
    // The read happens before the resize, so it gets the full buffer, which is then cut to the
    // bytes that arrived.
    bytes.resize(f.read(bytes));
    return bytes;
}

// A file that cannot be opened counts as not valid, so the first save of all makes no backup.
bool is_valid_state_file(const std::filesystem::path& path) {
    auto bytes = read_whole_file(path);
    return bytes && decode_state(*bytes).has_value();
}

} // namespace

std::vector<std::uint8_t> encode_state(const program& p) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(max_state_size);
    byte_writer out(bytes);
    std::uint8_t settings[settings_size];
    encode(p.settings, std::span<std::uint8_t, settings_size>(settings));
    out.bytes(settings, settings_size);
    write_entries<mes_blk, mes_blk_size>(out, p.messages);
    write_entries<mus_blk, mus_blk_size>(out, p.background_music);
    write_entries<mus_blk, mus_blk_size>(out, p.linked_music);
    std::uint8_t pack_info[pack_info_size];
    encode(p.pack_info, std::span<std::uint8_t, pack_info_size>(pack_info));
    out.bytes(pack_info, pack_info_size);
    std::uint8_t reminder[reminder_size];
    encode(p.reminder, std::span<std::uint8_t, reminder_size>(reminder));
    out.bytes(reminder, reminder_size);
    std::uint8_t load_source[load_source_size];
    encode(p.load_source, std::span<std::uint8_t, load_source_size>(load_source));
    out.bytes(load_source, load_source_size);
    return bytes;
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
    // The three last blocks must fill the rest exactly: 184 + 265 + 50 = 499 bytes. This one test
    // catches a table cut short, a wrong count and surplus bytes at the end, and it lets the reads
    // below go unchecked.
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

// A file that is absent and one that does not decode are treated alike: the next candidate is
// tried. When both fail, `p` keeps the values it came with and no reclaim is run.
state_origin load_state(program& p) {
    for (state_origin origin : {state_origin::file, state_origin::backup}) {
        auto bytes = read_whole_file(
            p.file(origin == state_origin::file ? state_file_name : state_backup_name));
        if (!bytes) {
            continue;
        }
        if (auto image = decode_state(*bytes)) {
            apply_state(*image, p);
            reclaim(p);
            return origin;
        }
    }
    return state_origin::defaults;
}

state_load_report load_state_to_write(program& p) {
    return {load_state(p), false, {}};
}

bool save_state(program& p) {
    // Runs before the encoding, so the saved bytes show the state the reclaim leaves behind.
    reclaim(p);
    const std::vector<std::uint8_t> bytes = encode_state(p);
    const auto temp = p.file(state_temp_name);
    const auto target = p.file(state_file_name);
    const auto backup = p.file(state_backup_name);
    {
        raw_file f = raw_file::create(temp);
        if (!f || !f.write_all(bytes) || !f.sync()) {
            f.close();
            remove_file(temp);
            return false;
        }
    }
    // The file being replaced becomes the backup, unless it is itself damaged: a good backup is
    // never replaced by a bad one.
    if (is_valid_state_file(target)) {
        // `link` fails when the name exists, so the old backup has to go first; the target is
        // still whole in that moment. The link gives the old file a second name, and the rename
        // below then takes away only its first, so no content is copied.
        remove_file(backup);
        (void)::link(target.c_str(), backup.c_str()); // without a backup the save still holds
    }
    // Should this fail, the target is still the old file, and only the new content is given up.
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        remove_file(temp);
        return false;
    }
    sync_directory(p.directory());
    return true;
}

} // namespace qorlum
