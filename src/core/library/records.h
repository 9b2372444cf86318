// The message record `mes_blk` (62 bytes) and the music record `mus_blk` (39 bytes).
//
// Both start with the same 28-byte schedule block. In memory they are plain value types; the
// byte layouts are produced and parsed field by field (`encode`, `decode_*`), little-endian, at
// the offsets below, never through the compiler's struct layout.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace qorlum {

inline constexpr std::int32_t time_never = 0x7FFFFFFF;
inline constexpr std::size_t schedule_block_size = 28;
inline constexpr std::size_t mes_blk_size = 62;
inline constexpr std::size_t mus_blk_size = 39;
inline constexpr std::size_t name_field_size = 30; // 29 characters and the terminator

// Values of `override`. The field is a stored byte that may hold any value, and any other
// value behaves like follow_schedule, so these are constants of the byte's type rather than an
// enumeration the field could be typed with.
inline constexpr std::uint8_t follow_schedule = 0;
inline constexpr std::uint8_t forced_active = 1;
inline constexpr std::uint8_t forced_inactive = 2;

// Values of `music_link` (read as an unsigned byte) with a meaning of their own; 0..127 name
// a linked music record.
inline constexpr std::uint8_t link_keep_music = 0xFF;
inline constexpr std::uint8_t link_user_keep_music = 0xFD; // a user message that keeps the music
inline constexpr std::uint8_t link_user_no_music = 0xFC;   // a user message played without music

struct schedule_block {
    std::uint32_t id = 0;
    std::uint32_t length = 0; // message: samples of audio; music: loop end
    std::int32_t commence = 0;
    std::int32_t expiry = time_never;
    std::int16_t from_minute = 0;
    std::int16_t to_minute = 1440; // exclusive
    std::int16_t from_day = -56;
    std::int16_t to_day = 428;    // inclusive
    std::uint8_t weekdays = 0x7F; // bit 0 Sunday .. bit 6 Saturday; bit 7 ignored
    std::uint8_t override = follow_schedule;
    std::int16_t slot = -1; // audio slot 0..199; negative: no audio

    friend bool operator==(const schedule_block&, const schedule_block&) = default;
};

struct mes_blk : schedule_block {
    std::array<char, name_field_size> name{};
    std::int8_t music_link = -1;
    std::uint8_t importance = 0;
    std::uint16_t wait_count = 0;

    std::string name_text() const;
    void set_name(std::string_view text); // keeps at most 29 characters

    friend bool operator==(const mes_blk&, const mes_blk&) = default;
};

struct mus_blk : schedule_block {
    std::uint8_t repeat_count = 0;
    std::int8_t level_index = 0;
    std::int8_t duck_index = 0;
    std::int32_t play_length = 0;
    std::int32_t loop_start = 0;

    friend bool operator==(const mus_blk&, const mus_blk&) = default;
};

// Two records denote the same sound when both id and length are equal.
inline bool same_sound(const schedule_block& a, const schedule_block& b) {
    return a.id == b.id && a.length == b.length;
}

// Byte layouts. `out` and `in` must hold exactly the record's size.
void encode(const mes_blk& r, std::span<std::uint8_t, mes_blk_size> out);
void encode(const mus_blk& r, std::span<std::uint8_t, mus_blk_size> out);
mes_blk decode_mes_blk(std::span<const std::uint8_t, mes_blk_size> in);
mus_blk decode_mus_blk(std::span<const std::uint8_t, mus_blk_size> in);

// A user message is one the record dialog lists: music_link 0xFD or 0xFC.
inline bool is_user_message(const mes_blk& r) {
    auto link = static_cast<std::uint8_t>(r.music_link);
    return link == link_user_keep_music || link == link_user_no_music;
}

} // namespace qorlum
