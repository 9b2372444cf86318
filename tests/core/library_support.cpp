/*
 * Supplies the library tests with files and records whose contents can be predicted. The file
 * helpers go through raw_file, and the sample functions compute a record from one number, so equal
 * numbers give equal records and a test can rebuild what it expects. fill_program joins them into
 * a whole program, drawing the slots of its three tables from one running counter.
 */
#include "library_support.h"

#include "library/raw_file.h"
#include "model/program.h"

#include <cstdlib>
#include <string>
#include <system_error>

namespace qorlum::test {

void write_bytes(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes) {
    raw_file f = raw_file::create(file);
    // A failed create or write ends the whole test program, not just the current test, since the
    // function has no result through which a caller could learn of it.
    if (!f || !f.write_all(bytes)) {
        std::abort();
    }
}

// An absent result means the file did not open or its size could not be told. An empty file gives
// a present but empty vector, so callers can tell the two apart.
std::optional<std::vector<std::uint8_t>> read_bytes(const std::filesystem::path& file) {
    raw_file f = raw_file::open_read(file);
    if (!f) {
        return std::nullopt;
    }
    const std::int64_t size = f.size();
    if (size < 0) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    // Shrinks the vector to the count that was read, so a short read leaves no zero bytes at the
    // end.
    bytes.resize(f.read(bytes));
    return bytes;
}

mes_blk sample_message(int n) {
    mes_blk r;
    r.id = 0x10000000u + static_cast<std::uint32_t>(n);
    r.length = 11025u * static_cast<std::uint32_t>(n + 1);
    r.commence = 1700000000 + n;
    // Odd n never expires; even n gets a date that falls as n grows, such as 1799999998 for n = 2.
    r.expiry = n % 2 ? time_never : 1800000000 - n;
    r.from_minute = static_cast<std::int16_t>(n % 1440);
    // Taken modulo 1441, so the end can be 1440, one more than from_minute can reach.
    r.to_minute = static_cast<std::int16_t>((n * 37) % 1441);
    r.from_day = static_cast<std::int16_t>(-56 + n);
    r.to_day = static_cast<std::int16_t>(428 - n);
    r.weekdays = static_cast<std::uint8_t>(0x7F ^ (n & 0x3F));
    r.override = static_cast<std::uint8_t>(n % 3);
    r.slot = -1;
    r.set_name("Message " + std::to_string(n));
    // Multiples of 5 get -3 and the others a link from 0 to 5: n = 5 gives -3, n = 6 gives 0, n =
    // 7 gives 1.
    r.music_link = static_cast<std::int8_t>(n % 5 == 0 ? -3 : n % 6);
    r.importance = static_cast<std::uint8_t>(200 + n);
    r.wait_count = static_cast<std::uint16_t>(n % 127);
    return r;
}

mus_blk sample_music(int n) {
    mus_blk r;
    r.id = 0x20000000u + static_cast<std::uint32_t>(n);
    r.length = 220500u + static_cast<std::uint32_t>(n);
    r.commence = n;
    r.expiry = time_never - n;
    r.from_minute = static_cast<std::int16_t>(60 * n);
    r.to_minute = static_cast<std::int16_t>(1440 - n);
    r.from_day = static_cast<std::int16_t>(341 - n);
    r.to_day = static_cast<std::int16_t>(30 + n);
    r.weekdays = static_cast<std::uint8_t>(0x80 | n);
    r.override = 0;
    r.slot = -1;
    r.repeat_count = static_cast<std::uint8_t>(n + 1);
    r.level_index = static_cast<std::int8_t>(-n);
    r.duck_index = static_cast<std::int8_t>(-12 - n);
    r.play_length = 11025 * (n + 2);
    r.loop_start = -n;
    return r;
}

// The counts are not checked here: the caller must keep them within the tables' arrays and within
// the int8_t that stores them.
void fill_program(program& p, int messages, int background, int linked, int seed, int first_slot) {
    int slot = first_slot;
    // The counter runs on across the tables: two messages, one background and one linked piece
    // from slot 5 get 5 and 6, then 7, then 8. A negative start is not advanced, so those records
    // all get -1.
    auto next_slot = [&slot]() -> std::int16_t {
        return slot < 0 ? -1 : static_cast<std::int16_t>(slot++);
    };
    for (int i = 0; i < messages; ++i) {
        p.messages.items[i] = sample_message(seed + i);
        p.messages.items[i].slot = next_slot();
    }
    p.messages.count = static_cast<std::int8_t>(messages);
    for (int i = 0; i < background; ++i) {
        p.background_music.items[i] = sample_music(seed + i);
        p.background_music.items[i].slot = next_slot();
    }
    p.background_music.count = static_cast<std::int8_t>(background);
    for (int i = 0; i < linked; ++i) {
        // The offset of 100 keeps linked ids apart from background ids while there are at most 100
        // background pieces. With seed 0 the first ids are 0x20000000 and 0x20000064.
        p.linked_music.items[i] = sample_music(seed + 100 + i);
        p.linked_music.items[i].slot = next_slot();
    }
    p.linked_music.count = static_cast<std::int8_t>(linked);

    p.settings = {static_cast<std::uint8_t>(seed % 101), -1, static_cast<std::int8_t>(seed % 3), 2};
    set_text(p.pack_info.messages_by, "Studio " + std::to_string(seed));
    set_text(p.pack_info.contact, "Call 555-0100");
    set_text(p.pack_info.user, "Corner Shop");
    set_text(p.pack_info.note, "Spring programme, take " + std::to_string(seed));
    p.pack_info.reserved0 = {1, 2, 3, static_cast<std::uint8_t>(seed)};
    p.pack_info.reserved68.fill(0xA5);
    p.pack_info.reserved172.fill(0x5A);
    p.reminder.reminder_due = 1750000000 + seed;
    p.reminder.reminder_interval = -86400;
    set_text(p.reminder.reminder_text, "Your messages are out of date.");
    p.load_source.source_kind = source_pack_file;
    p.load_source.source_drive = 1;
    set_text(p.load_source.source_directory, "/srv/packs/");
}

} // namespace qorlum::test
