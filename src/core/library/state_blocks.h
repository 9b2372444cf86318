// The four fixed-size blocks that live for the whole run and are stored in the state file:
// `settings`, `pack_info`, `reminder` and `load_source`, with their defaults and byte layouts.
#pragma once

#include "library/bytes.h"
#include "library/records.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace qorlum {

inline constexpr std::size_t settings_size = 4;
inline constexpr std::size_t pack_info_size = 184;
inline constexpr std::size_t reminder_size = 265;
inline constexpr std::size_t load_source_size = 50;

// The highest on-hold level, full device volume. A stored level above it (a state file written
// by hand) plays as it; every edit stores at most it.
inline constexpr std::uint8_t max_on_hold_level = 100;

inline constexpr std::uint8_t capped_level(int level) {
    return static_cast<std::uint8_t>(level < 0                   ? 0
                                     : level > max_on_hold_level ? max_on_hold_level
                                                                 : level);
}

struct settings_block {
    std::uint8_t on_hold_level = 75; // 0..max_on_hold_level, percent of full device volume
    std::int8_t output_device = 0;   // negative: no device chosen
    std::int8_t record_input_device = 0;
    std::int8_t record_output_device = 0;

    friend bool operator==(const settings_block&, const settings_block&) = default;
};

// Texts of the last message pack. The reserved bytes are the pack's own and are kept as given.
struct pack_info_block {
    std::array<std::uint8_t, 4> reserved0{};
    std::array<char, 32> messages_by{};
    std::array<char, 32> contact{};
    std::array<std::uint8_t, 8> reserved68{};
    std::array<char, 32> user{};
    std::array<char, 64> note{};
    std::array<std::uint8_t, 12> reserved172{};

    friend bool operator==(const pack_info_block&, const pack_info_block&) = default;
};

struct reminder_block {
    std::int32_t reminder_due = time_never;
    std::int32_t reminder_interval = 0;
    std::array<char, 257> reminder_text{};

    friend bool operator==(const reminder_block&, const reminder_block&) = default;
};

enum : std::uint8_t { source_disk = 0, source_pack_file = 1 };

struct load_source_block {
    std::uint8_t source_kind = source_disk;
    std::uint8_t source_drive = 0; // 0 drive A, 1 drive B
    std::array<char, 48> source_directory{};

    friend bool operator==(const load_source_block&, const load_source_block&) = default;
};

template <std::size_t N> std::string text_of(const std::array<char, N>& field) {
    return field_text(field.data(), N);
}
template <std::size_t N>
void set_text(std::array<char, N>& field, std::string_view text, std::size_t max_chars = N - 1) {
    set_field_text(field.data(), N, text, max_chars);
}

void encode(const settings_block& b, std::span<std::uint8_t, settings_size> out);
void encode(const pack_info_block& b, std::span<std::uint8_t, pack_info_size> out);
void encode(const reminder_block& b, std::span<std::uint8_t, reminder_size> out);
void encode(const load_source_block& b, std::span<std::uint8_t, load_source_size> out);
settings_block decode_settings(std::span<const std::uint8_t, settings_size> in);
pack_info_block decode_pack_info(std::span<const std::uint8_t, pack_info_size> in);
reminder_block decode_reminder(std::span<const std::uint8_t, reminder_size> in);
load_source_block decode_load_source(std::span<const std::uint8_t, load_source_size> in);

} // namespace qorlum
