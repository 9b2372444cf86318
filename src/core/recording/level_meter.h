// The geometry of the record level meter: a bar across a fixed scale of buffer levels from -40
// to +20, whose 0 lies at two thirds of the width. Columns up to the level (or up to 0, whichever
// is lower) are green, columns from 0 up to a level above 0 are red, the rest are black.
//
// Everything here is in whole pixel columns, as half-open spans [left, right) of the meter's
// client area; positions truncate toward the left edge, so a width that is not a multiple of 60
// still puts every level at one exact column.
#pragma once

#include <array>
#include <cstdint>

namespace qorlum {

inline constexpr std::int8_t meter_floor = -40;
inline constexpr std::int8_t meter_ceiling = 20;

// The level the meter shows for a buffer level: `v` held within meter_floor..meter_ceiling.
std::int8_t meter_level(int v);

// Columns [left, right); empty when right <= left.
struct column_span {
    std::int32_t left = 0;
    std::int32_t right = 0;

    bool empty() const { return right <= left; }
    friend bool operator==(const column_span&, const column_span&) = default;
};

// The column at which level `v` (within the meter's range) ends the bar in `client`:
// left + ((v + 40) * width) / 60, truncating.
std::int32_t level_pos(column_span client, std::int8_t v);

enum class meter_colour { green, red, black };

// The three parts of the bar for a shown level. They cover `client` without overlap, in the
// order green, red, black; red is empty unless the level is above 0.
struct meter_parts {
    column_span green;
    column_span red;
    column_span black;
};

meter_parts parts_of(column_span client, std::int8_t shown_level);

// The columns that change colour when the shown level moves from `from` to `to`: the span
// between the two ends of the bar. Repainting it alone brings the meter up to date.
column_span changed_strip(column_span client, std::int8_t from, std::int8_t to);

// One solid fill of a paint.
struct meter_fill {
    meter_colour colour;
    column_span span;
};

// The fills that paint the columns `painted` of the meter, in the order green, red, black;
// `count` of them are used. A part that `painted` does not reach is left out and the red and
// black parts are narrowed to it. The green part is narrowed on its left only: the paint's clip
// hides whatever it covers beyond `painted`.
struct meter_paint {
    std::array<meter_fill, 3> fills{};
    int count = 0;
};

meter_paint paint_fills(column_span client, std::int8_t shown_level, column_span painted);

} // namespace qorlum
