// The tail of the delivered program file "lumsetup": behind the player's ELF image it carries
// the help document and the initial pack, then an 8-byte trailer of two little-endian 32-bit
// offsets, `help_start` and `pack_start`. Whoever installs from the file checks the trailer
// whole before writing anything, so a damaged or foreign file installs nothing.
#pragma once

#include "library/raw_file.h"

#include <array>
#include <cstdint>
#include <string>
#include <variant>

namespace qorlum {

inline constexpr std::int64_t trailer_size = 8;

// Where the pieces lie, for a file of `length` bytes: image [0, help_start), help
// [help_start, pack_start), pack [pack_start, length - 8).
struct program_tail {
    std::uint32_t help_start = 0;
    std::uint32_t pack_start = 0;
    std::int64_t length = 0;

    std::int64_t image_length() const { return help_start; }
    std::int64_t help_length() const { return std::int64_t{pack_start} - help_start; }
    std::int64_t pack_length() const { return length - trailer_size - pack_start; }
};

enum class tail_error {
    unreadable,  // the file cannot be read
    no_trailer,  // shorter than a trailer
    bad_offsets, // not 0 < help_start <= pack_start < length - 8
    not_a_program,
    not_a_pack,
};

// What is wrong, in words for the line the installer prints.
std::string tail_error_text(tail_error e);

// Reads and checks the trailer of an open file: the offsets in order and inside the file, the
// image beginning with the ELF magic and the pack with its "H". The file's position afterwards
// is unspecified.
std::variant<program_tail, tail_error> read_program_tail(raw_file& file);

// The 8 bytes the packaging step appends last.
std::array<std::uint8_t, trailer_size> make_trailer(std::uint32_t help_start,
                                                    std::uint32_t pack_start);

} // namespace qorlum
