/*
 * Turns descriptor bytes into staged message and music parts. One reader runs through everything
 * in order, so a field is found only by having read all that precedes it. Running out of bytes is
 * remembered in the reader; the list and part parsers test that and pass it up as false, and
 * parse_descriptor then returns nothing instead of half a result.
 */
#include "pack/descriptor.h"

#include "library/blklist.h"

#include <string_view>

namespace qorlum {

namespace {

void parse_head(byte_reader& in, schedule_block& s) {
    s = schedule_block{}; // override 0 and slot -1: neither is in a pack
    s.id = in.u32();
    s.length = in.u32();
    const std::uint8_t options = in.u8();
    // The optional fields are packed without gaps, so these tests must stay in this order: with
    // options 0x05, the four bytes of commence are followed at once by from_minute and to_minute,
    // and the other fields keep their defaults.
    if (options & option_commence) {
        s.commence = in.i32();
    }
    if (options & option_expiry) {
        s.expiry = in.i32();
    }
    if (options & option_minutes) {
        s.from_minute = in.i16();
        s.to_minute = in.i16();
    }
    if (options & option_weekdays) {
        s.weekdays = in.u8();
    }
    if (options & option_days) {
        s.from_day = in.i16();
        s.to_day = in.i16();
    }
}

// A length-prefixed text; the reader always moves on by the whole length.
std::string_view parse_text(byte_reader& in) {
    // The returned view owns nothing, so callers copy the text into their record while the input
    // bytes still exist.
    const std::uint8_t len = in.u8();
    auto chars = in.bytes(len);
    return {reinterpret_cast<const char*>(chars.data()), chars.size()};
}

void parse_entry(byte_reader& in, mes_blk& m) {
    m = mes_blk{};
    parse_head(in, m);
    m.set_name(parse_text(in)); // keeps the first 29 characters
    m.music_link = in.i8();
    m.importance = in.u8();
    m.wait_count = 1;
}

void parse_entry(byte_reader& in, mus_blk& m) {
    m = mus_blk{};
    parse_head(in, m);
    m.repeat_count = in.u8();
    m.level_index = in.i8();
    m.duck_index = in.i8();
    m.play_length = in.i32();
    m.loop_start = in.i32();
}

template <class T> bool parse_list(byte_reader& in, std::int8_t capacity, std::vector<T>& out) {
    const std::int8_t count = in.i8();
    // A count byte of 0x80 or more reads as negative. The reader is failed as well, so later reads
    // from it cannot look successful.
    if (!in.ok() || count < 0) {
        in.fail();
        return false;
    }
    // Of a longer list only the last `capacity` entries survive.
    const int skip = count > capacity ? count - capacity : 0;
    out.assign(static_cast<std::size_t>(count - skip), T{});
    T dropped;
    for (int i = 0; i < count && in.ok(); ++i) {
        // Dropped entries are still parsed, because entries vary in size and only parsing finds
        // where the next one starts. With capacity 20 and count 23, entries 0..2 go to `dropped`
        // and entry 3 lands in out[0].
        parse_entry(in, i < skip ? dropped : out[static_cast<std::size_t>(i - skip)]);
    }
    return in.ok();
}

template <std::size_t N> void copy_text(std::array<char, N>& field, byte_reader& in) {
    set_text(field, parse_text(in));
}

} // namespace

bool parse_message_part(byte_reader& in, message_part& out) {
    if (!parse_list(in, message_capacity, out.messages) ||
        !parse_list(in, linked_music_capacity, out.linked_music)) {
        return false;
    }
    pack_info_block& info = out.pack_info;
    info = pack_info_block{};
    in.copy(info.reserved0.data(), info.reserved0.size());
    in.copy(info.reserved68.data(), info.reserved68.size());
    in.copy(info.reserved172.data(), info.reserved172.size());
    copy_text(info.messages_by, in);
    copy_text(info.contact, in);
    copy_text(info.user, in);
    copy_text(info.note, in);

    reminder_block& r = out.reminder;
    r = reminder_block{};
    r.reminder_due = in.i32();
    r.reminder_interval = in.i32();
    copy_text(r.reminder_text, in);
    // The fixed fields and texts above are not tested one by one; a part cut short among them
    // shows here.
    return in.ok();
}

bool parse_music_part(byte_reader& in, music_part& out) {
    return parse_list(in, background_music_capacity, out.background_music);
}

std::optional<descriptor> parse_descriptor(std::span<const std::uint8_t> bytes,
                                           std::uint8_t part_flags) {
    byte_reader in(bytes);
    descriptor d;
    // With neither flag set, the result is a descriptor holding no parts, which is not the same as
    // the empty result for invalid bytes.
    if (part_flags & part_messages) {
        d.messages.emplace();
        if (!parse_message_part(in, *d.messages)) {
            return std::nullopt;
        }
    }
    if (part_flags & part_music) {
        d.music.emplace();
        if (!parse_music_part(in, *d.music)) {
            return std::nullopt;
        }
    }
    return d;
}

} // namespace qorlum
