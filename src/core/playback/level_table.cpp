/*
 * Turns a signed level index into a gain by one table lookup, after answering the indices beyond
 * either end of the table directly. Compile-time checks tie the table's length and offset to its
 * contents.
 */
#include "playback/level_table.h"

#include <array>

namespace qorlum {

namespace {

// Indices -66..30; everything below is silence, everything above is the largest 16-bit gain.
constexpr int first_listed = -66;
// Six steps roughly double the gain: 1024 at index 0, 2044 at index 6.
constexpr std::array<std::int16_t, 97> listed_gains = {
    1,     1,     1,     1,     1,     1,     1,     1,     1,     1,     // -66..-57
    2,     2,     2,     2,     3,     3,     3,     4,     4,     5,     // -56..-47
    5,     6,     6,     7,     8,     9,     10,    11,    13,    14,    // -46..-37
    16,    18,    20,    23,    26,    29,    32,    36,    41,    46,    // -36..-27
    51,    57,    64,    72,    81,    91,    102,   115,   129,   144,   // -26..-17
    162,   182,   204,   229,   257,   288,   324,   363,   407,   457,   // -16..-7
    513,   576,   646,   725,   813,   913,   1024,  1149,  1289,  1447,  // -6..3
    1623,  1822,  2044,  2294,  2574,  2888,  3241,  3636,  4080,  4579,  // 4..13
    5138,  5765,  6469,  7259,  8145,  9140,  10256, 11508, 12914, 14490, // 14..23
    16260, 18245, 20473, 22973, 25778, 28926, 32458,                      // 24..30
};
constexpr int last_listed = first_listed + static_cast<int>(listed_gains.size()) - 1;
static_assert(last_listed == 30);
// Catches an entry added or dropped before index 0, which would shift the later gains.
static_assert(listed_gains[0 - first_listed] == unity_gain);

} // namespace

std::int16_t level_gain(std::int8_t index) {
    if (index < first_listed) {
        return 0;
    }
    if (index > last_listed) {
        return 32767;
    }
    // Index -66 reads position 0, index 0 position 66 and index 30 position 96.
    return listed_gains[static_cast<std::size_t>(index - first_listed)];
}

} // namespace qorlum
