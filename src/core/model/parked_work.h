// Work the disk import parks between disks: sounds whose decoding stopped at the end of a piece
// (`partial_ldlist`) and pieces that arrived before their predecessor (`tmp_ldlist`, held in the
// temporary piece files "a.tmp" .. "d.tmp"). Both live only in memory and expire after 7 days.
#pragma once

#include "pack/decoder_state.h"

#include <array>
#include <cstdint>
#include <string>

namespace qorlum {

inline constexpr int parked_records = 4;
inline constexpr std::int32_t parked_lifetime = 604800; // seconds: 7 days

struct partial_record {
    std::int16_t slot = -1; // -1: empty record
    std::uint32_t id = 0;
    std::uint32_t length = 0;
    std::int32_t time = 0; // when it was parked
    decoder_state state;
};

struct tmp_record {
    std::uint32_t id = 0;
    std::uint32_t length = 0;
    std::int32_t piece_offset = 0; // 0: record absent (a parked piece never starts at 0)
    std::int32_t time = 0;

    bool present() const { return piece_offset != 0; }
};

struct parked_work {
    std::array<partial_record, parked_records> partial_ldlist{};
    int next_partial = 0;
    std::array<tmp_record, parked_records> tmp_ldlist{};
    int next_tmp = 0;
};

// "a.tmp" for record 0 .. "d.tmp" for record 3.
inline std::string tmp_piece_file_name(int record) {
    std::string name = "a.tmp";
    name[0] = static_cast<char>('a' + record);
    return name;
}

} // namespace qorlum
