// `blklist<T>`: a fixed-capacity table of records with a spare array for imports.
//
// Both arrays are allocated once, at construction; an import parses new entries into `spare`
// and then exchanges the two arrays, so a table is always either wholly old or wholly new.
// Records at index `count` and beyond are meaningless.
#pragma once

#include "library/records.h"

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace qorlum {

template <class T> struct blklist {
    explicit blklist(std::int8_t cap) : items(cap), spare(cap), capacity(cap) {}

    std::vector<T> items;
    std::vector<T> spare;
    std::int8_t count = 0;
    std::int8_t capacity;

    bool valid_index(int i) const { return i >= 0 && i < count; }
    std::span<T> entries() { return {items.data(), static_cast<std::size_t>(count)}; }
    std::span<const T> entries() const { return {items.data(), static_cast<std::size_t>(count)}; }
    // Makes the spare array the current one, holding n records.
    void swap_in_spare(std::int8_t n) {
        std::swap(items, spare);
        count = n;
    }
};

using message_table = blklist<mes_blk>;
using music_table = blklist<mus_blk>;

inline constexpr std::int8_t message_capacity = 48;
inline constexpr std::int8_t background_music_capacity = 8;
inline constexpr std::int8_t linked_music_capacity = 6;

} // namespace qorlum
