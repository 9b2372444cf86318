/*
 * Converts the four state blocks to and from their stored bytes, with one `encode` overload and
 * one decoder per block. Fields are copied to fixed offsets one by one, so padding in the structs
 * never reaches the file. The span extents fix each buffer's size at compile time, hence there are
 * no length checks here. A changed offset must be changed in both directions, or files already
 * saved are read wrongly.
 */
#include "library/state_blocks.h"

#include "library/bytes.h"

#include <cstring>

namespace qorlum {

namespace {

// Copies `size()` bytes, which is the whole field only because the arrays used here have one-byte
// elements. Nothing checks that `offset` plus the field stays inside the block.
template <class A> void put(std::uint8_t* p, std::size_t offset, const A& field) {
    std::memcpy(p + offset, field.data(), field.size());
}
template <class A> void get(const std::uint8_t* p, std::size_t offset, A& field) {
    std::memcpy(field.data(), p + offset, field.size());
}

} // namespace

void encode(const settings_block& b, std::span<std::uint8_t, settings_size> out) {
    out[0] = b.on_hold_level;
    // Device numbers keep their sign through the byte: -1 is stored as 255 and the decoder's cast
    // to `int8_t` gives -1 again.
    out[1] = static_cast<std::uint8_t>(b.output_device);
    out[2] = static_cast<std::uint8_t>(b.record_input_device);
    out[3] = static_cast<std::uint8_t>(b.record_output_device);
}

settings_block decode_settings(std::span<const std::uint8_t, settings_size> in) {
    settings_block b;
    b.on_hold_level = in[0];
    b.output_device = static_cast<std::int8_t>(in[1]);
    b.record_input_device = static_cast<std::int8_t>(in[2]);
    b.record_output_device = static_cast<std::int8_t>(in[3]);
    return b;
}

// Each offset is the previous one plus that field's size: 4 + 32 = 36, 36 + 32 = 68, and so on to
// 172 + 12 = 184, the block's size. Texts are copied whole, with whatever follows their
// terminator.
void encode(const pack_info_block& b, std::span<std::uint8_t, pack_info_size> out) {
    std::uint8_t* p = out.data();
    put(p, 0, b.reserved0);
    put(p, 4, b.messages_by);
    put(p, 36, b.contact);
    put(p, 68, b.reserved68);
    put(p, 76, b.user);
    put(p, 108, b.note);
    put(p, 172, b.reserved172);
}

pack_info_block decode_pack_info(std::span<const std::uint8_t, pack_info_size> in) {
    const std::uint8_t* p = in.data();
    pack_info_block b;
    get(p, 0, b.reserved0);
    get(p, 4, b.messages_by);
    get(p, 36, b.contact);
    get(p, 68, b.reserved68);
    get(p, 76, b.user);
    get(p, 108, b.note);
    get(p, 172, b.reserved172);
    return b;
}

void encode(const reminder_block& b, std::span<std::uint8_t, reminder_size> out) {
    std::uint8_t* p = out.data();
    store_u32(p, static_cast<std::uint32_t>(b.reminder_due));
    store_u32(p + 4, static_cast<std::uint32_t>(b.reminder_interval));
    put(p, 8, b.reminder_text);
}

reminder_block decode_reminder(std::span<const std::uint8_t, reminder_size> in) {
    const std::uint8_t* p = in.data();
    reminder_block b;
    // The casts through `uint32_t` keep the bit pattern, so negative values survive the round
    // trip.
    b.reminder_due = static_cast<std::int32_t>(load_u32(p));
    b.reminder_interval = static_cast<std::int32_t>(load_u32(p + 4));
    get(p, 8, b.reminder_text);
    return b;
}

void encode(const load_source_block& b, std::span<std::uint8_t, load_source_size> out) {
    out[0] = b.source_kind;
    out[1] = b.source_drive;
    put(out.data(), 2, b.source_directory);
}

load_source_block decode_load_source(std::span<const std::uint8_t, load_source_size> in) {
    load_source_block b;
    b.source_kind = in[0];
    b.source_drive = in[1];
    get(in.data(), 2, b.source_directory);
    return b;
}

} // namespace qorlum
