/*
 * Packs message and music records into fixed-size byte arrays and unpacks them again. Each encoder
 * writes the shared schedule part through one helper and then its own fields from offset 28; the
 * decoders mirror this, so an offset changed on one side must change on the other. No value is
 * range-checked in either direction.
 */
#include "library/records.h"

#include "library/bytes.h"

#include <cstring>

namespace qorlum {

namespace {

void encode_schedule(const schedule_block& s, std::uint8_t* p) {
    store_u32(p + 0, s.id);
    store_u32(p + 4, s.length);
    store_u32(p + 8, static_cast<std::uint32_t>(s.commence));
    store_u32(p + 12, static_cast<std::uint32_t>(s.expiry));
    store_u16(p + 16, static_cast<std::uint16_t>(s.from_minute));
    store_u16(p + 18, static_cast<std::uint16_t>(s.to_minute));
    // The cast keeps the two's complement bits: -56 is stored as 0xFFC8, bytes C8 FF, and the
    // decoder's cast back to int16 restores it.
    store_u16(p + 20, static_cast<std::uint16_t>(s.from_day));
    store_u16(p + 22, static_cast<std::uint16_t>(s.to_day));
    p[24] = s.weekdays;
    p[25] = s.override;
    store_u16(p + 26, static_cast<std::uint16_t>(s.slot));
}

void decode_schedule(const std::uint8_t* p, schedule_block& s) {
    s.id = load_u32(p + 0);
    s.length = load_u32(p + 4);
    s.commence = static_cast<std::int32_t>(load_u32(p + 8));
    s.expiry = static_cast<std::int32_t>(load_u32(p + 12));
    s.from_minute = static_cast<std::int16_t>(load_u16(p + 16));
    s.to_minute = static_cast<std::int16_t>(load_u16(p + 18));
    s.from_day = static_cast<std::int16_t>(load_u16(p + 20));
    s.to_day = static_cast<std::int16_t>(load_u16(p + 22));
    s.weekdays = p[24];
    s.override = p[25];
    s.slot = static_cast<std::int16_t>(load_u16(p + 26));
}

} // namespace

std::string mes_blk::name_text() const {
    return field_text(name.data(), name.size());
}

void mes_blk::set_name(std::string_view text) {
    // The limit of 29 leaves the last byte zero, so a 40-character text is cut to its first 29 and
    // still ends in NUL.
    set_field_text(name.data(), name.size(), text, name_field_size - 1);
}

void encode(const mes_blk& r, std::span<std::uint8_t, mes_blk_size> out) {
    std::uint8_t* p = out.data();
    encode_schedule(r, p);
    // All 30 bytes are copied, including those after the terminator, so the field survives a round
    // trip unchanged.
    std::memcpy(p + 28, r.name.data(), name_field_size);
    p[58] = static_cast<std::uint8_t>(r.music_link);
    p[59] = r.importance;
    store_u16(p + 60, r.wait_count);
}

void encode(const mus_blk& r, std::span<std::uint8_t, mus_blk_size> out) {
    std::uint8_t* p = out.data();
    encode_schedule(r, p);
    p[28] = r.repeat_count;
    p[29] = static_cast<std::uint8_t>(r.level_index);
    p[30] = static_cast<std::uint8_t>(r.duck_index);
    // Offset 31 is not aligned for a 32-bit value, which is fine because store_u32 writes single
    // bytes; the last field ends at 35 + 4 = 39, the record size.
    store_u32(p + 31, static_cast<std::uint32_t>(r.play_length));
    store_u32(p + 35, static_cast<std::uint32_t>(r.loop_start));
}

mes_blk decode_mes_blk(std::span<const std::uint8_t, mes_blk_size> in) {
    const std::uint8_t* p = in.data();
    mes_blk r;
    decode_schedule(p, r);
    std::memcpy(r.name.data(), p + 28, name_field_size);
    // A stored 0xFD becomes -3 here, so comparisons with the link constants must first cast back
    // to unsigned, as is_user_message does.
    r.music_link = static_cast<std::int8_t>(p[58]);
    r.importance = p[59];
    r.wait_count = load_u16(p + 60);
    return r;
}

mus_blk decode_mus_blk(std::span<const std::uint8_t, mus_blk_size> in) {
    const std::uint8_t* p = in.data();
    mus_blk r;
    decode_schedule(p, r);
    r.repeat_count = p[28];
    r.level_index = static_cast<std::int8_t>(p[29]);
    r.duck_index = static_cast<std::int8_t>(p[30]);
    r.play_length = static_cast<std::int32_t>(load_u32(p + 31));
    r.loop_start = static_cast<std::int32_t>(load_u32(p + 35));
    return r;
}

} // namespace qorlum
