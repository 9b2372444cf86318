/*
 * Turns descriptor parts and sounds into the bytes of a pack. The descriptor is encoded field by
 * field, without tags between the fields, so the order of the writes is the format and a reader
 * must follow it exactly. build_pack encodes the descriptor, checks its limits, then runs the
 * sounds through pack_stream_writer into memory and patches the descriptor in last.
 */
#include "pack/pack_writer.h"

#include "library/blklist.h"
#include "pack/pack_layout.h"
#include "pack/pack_stream_writer.h"

namespace qorlum {

namespace {

// The options byte tells which optional fields follow, in the order written below. With all
// defaults the head is 9 bytes: id, length and a zero options byte.
void write_head(byte_writer& out, const schedule_block& s) {
    const schedule_block defaults;
    std::uint8_t options = 0;
    if (s.commence != defaults.commence) {
        options |= option_commence;
    }
    if (s.expiry != defaults.expiry) {
        options |= option_expiry;
    }
    // A pair goes together: if only from_minute differs, to_minute is written too, 4 bytes in all.
    if (s.from_minute != defaults.from_minute || s.to_minute != defaults.to_minute) {
        options |= option_minutes;
    }
    if (s.weekdays != defaults.weekdays) {
        options |= option_weekdays;
    }
    if (s.from_day != defaults.from_day || s.to_day != defaults.to_day) {
        options |= option_days;
    }
    out.u32(s.id);
    out.u32(s.length);
    out.u8(options);
    if (options & option_commence) {
        out.i32(s.commence);
    }
    if (options & option_expiry) {
        out.i32(s.expiry);
    }
    if (options & option_minutes) {
        out.i16(s.from_minute);
        out.i16(s.to_minute);
    }
    if (options & option_weekdays) {
        out.u8(s.weekdays);
    }
    if (options & option_days) {
        out.i16(s.from_day);
        out.i16(s.to_day);
    }
}

// One length byte, then the text without a terminator. A text of 300 bytes is cut to its first
// 255, and an empty one is a single zero byte.
void write_text(byte_writer& out, const std::string& text) {
    const std::size_t n = std::min<std::size_t>(text.size(), 255);
    out.u8(static_cast<std::uint8_t>(n));
    out.bytes(text.data(), n);
}

void write_entry(byte_writer& out, const mes_blk& m) {
    write_head(out, m);
    write_text(out, m.name_text());
    out.i8(m.music_link);
    out.u8(m.importance);
}

void write_entry(byte_writer& out, const mus_blk& m) {
    write_head(out, m);
    out.u8(m.repeat_count);
    out.i8(m.level_index);
    out.i8(m.duck_index);
    out.i32(m.play_length);
    out.i32(m.loop_start);
}

template <class T> void write_list(byte_writer& out, const std::vector<T>& entries) {
    // The cap keeps the count within a signed byte. Entries beyond it are dropped silently, so
    // callers check fits_tables first; a capacity is itself an int8_t, so a list that fits is
    // never cut.
    const std::size_t n = std::min<std::size_t>(entries.size(), 127);
    out.u8(static_cast<std::uint8_t>(n));
    for (std::size_t i = 0; i < n; ++i) {
        write_entry(out, entries[i]);
    }
}

template <class T> bool fits(const std::vector<T>& entries, std::int8_t capacity) {
    return entries.size() <= static_cast<std::size_t>(capacity);
}

} // namespace

bool fits_tables(const descriptor& d) {
    if (d.messages && (!fits(d.messages->messages, message_capacity) ||
                       !fits(d.messages->linked_music, linked_music_capacity))) {
        return false;
    }
    // An absent part has no lists and so fits.
    return !d.music || fits(d.music->background_music, background_music_capacity);
}

void write_message_part(byte_writer& out, const message_part& part) {
    write_list(out, part.messages);
    write_list(out, part.linked_music);
    const pack_info_block& info = part.pack_info;
    out.bytes(info.reserved0.data(), info.reserved0.size());
    out.bytes(info.reserved68.data(), info.reserved68.size());
    out.bytes(info.reserved172.data(), info.reserved172.size());
    write_text(out, text_of(info.messages_by));
    write_text(out, text_of(info.contact));
    write_text(out, text_of(info.user));
    write_text(out, text_of(info.note));
    out.i32(part.reminder.reminder_due);
    out.i32(part.reminder.reminder_interval);
    write_text(out, text_of(part.reminder.reminder_text));
}

void write_music_part(byte_writer& out, const music_part& part) {
    write_list(out, part.background_music);
}

// Absent parts leave no bytes, so the result can be read only together with part_flags_of.
// Messages come before music.
std::vector<std::uint8_t> encode_descriptor(const descriptor& d) {
    std::vector<std::uint8_t> bytes;
    byte_writer out(bytes);
    if (d.messages) {
        write_message_part(out, *d.messages);
    }
    if (d.music) {
        write_music_part(out, *d.music);
    }
    return bytes;
}

std::uint8_t part_flags_of(const descriptor& d) {
    return static_cast<std::uint8_t>((d.messages ? part_messages : 0) | (d.music ? part_music : 0));
}

std::vector<std::uint8_t> stored_descriptor(const descriptor& d) {
    std::vector<std::uint8_t> desc = encode_descriptor(d);
    // A music part with an empty list also encodes to one zero byte; only the part flags tell the
    // two apart.
    if (desc.empty()) {
        desc.push_back(0);
    }
    return desc;
}

namespace {

bool write_item(pack_stream_writer& w, const pack_sound& sound) {
    // The id goes in at the end because end_item patches it into the header. Each step runs only
    // if the one before it succeeded.
    return w.begin_item(static_cast<std::uint32_t>(sound.samples.size())) && w.put(sound.samples) &&
           w.end_item(sound.id);
}

} // namespace

// The item is made in a sink of its own, since its header is patched at an offset counted from the
// sink's start, whatever `out` already holds.
void write_audio_item(byte_writer& out, const pack_sound& sound) {
    memory_pack_sink sink;
    pack_stream_writer w(sink);
    write_item(w, sound); // memory does not fail
    out.bytes(sink.bytes.data(), sink.bytes.size());
}

std::optional<std::vector<std::uint8_t>> build_pack(const descriptor& d,
                                                    std::span<const pack_sound> sounds) {
    const std::vector<std::uint8_t> desc = stored_descriptor(d);
    // Both limits are checked before anything is written: begin_pack keeps only 16 bits of the
    // size, and lists over the cap were already cut in desc.
    if (!fits_tables(d) || desc.size() > static_cast<std::size_t>(max_descriptor_length)) {
        return std::nullopt;
    }
    memory_pack_sink sink;
    pack_stream_writer w(sink);
    bool ok = w.begin_pack(part_flags_of(d), desc.size());
    for (const pack_sound& s : sounds) {
        // After a failure the remaining sounds are passed over without writing.
        ok = ok && write_item(w, s);
    }
    if (!ok || !w.write_descriptor(desc)) {
        return std::nullopt;
    }
    // The explicit move is needed because a member of a local is not moved by a plain return;
    // without it the whole pack would be copied.
    return std::move(sink.bytes);
}

} // namespace qorlum
