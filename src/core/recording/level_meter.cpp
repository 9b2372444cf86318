/*
 * Turns levels into pixel columns and columns into coloured fills. level_pos is the one mapping
 * that the bar's parts and the changed strip share, so their edges meet at the same column.
 */
#include "recording/level_meter.h"

#include <algorithm>

namespace qorlum {

namespace {

constexpr std::int32_t scale_span = meter_ceiling - meter_floor; // 60 steps across the width

} // namespace

std::int8_t meter_level(int v) {
    // A silent buffer at -70 becomes -40, which gives a bar of no width.
    return static_cast<std::int8_t>(std::clamp<int>(v, meter_floor, meter_ceiling));
}

std::int32_t level_pos(column_span client, std::int8_t v) {
    // v - floor is never negative for a level the meter shows, so the division truncates
    // toward the left edge.
    const std::int32_t width = client.right - client.left;
    // Multiplying before dividing keeps the precision: at width 200, level -9 gives 31 * 200 / 60
    // = 103.
    return client.left + ((std::int32_t{v} - meter_floor) * width) / scale_span;
}

meter_parts parts_of(column_span client, std::int8_t shown_level) {
    const std::int32_t zero = level_pos(client, 0);
    const std::int32_t end = level_pos(client, shown_level);
    // At width 60, level 10 gives green 0 to 40, red 40 to 50 and black 50 to 60.
    if (shown_level > 0) {
        return {{client.left, zero}, {zero, end}, {end, client.right}};
    }
    return {{client.left, end}, {end, end}, {end, client.right}};
}

column_span changed_strip(column_span client, std::int8_t from, std::int8_t to) {
    // The order of the levels does not matter: at width 60, 5 to -10 and -10 to 5 both give
    // columns 30 to 45.
    return {level_pos(client, std::min(from, to)), level_pos(client, std::max(from, to))};
}

meter_paint paint_fills(column_span client, std::int8_t shown_level, column_span painted) {
    const meter_parts parts = parts_of(client, shown_level);
    meter_paint paint;
    auto add = [&paint](meter_colour colour, column_span span) {
        if (!span.empty()) {
            paint.fills[static_cast<std::size_t>(paint.count++)] = {colour, span};
        }
    };
    if (painted.left < parts.green.right) {
        add(meter_colour::green, {std::max(parts.green.left, painted.left), parts.green.right});
    }
    auto add_clipped = [&](meter_colour colour, column_span part) {
        if (painted.left < part.right && painted.right > part.left) {
            add(colour, {std::max(part.left, painted.left), std::min(part.right, painted.right)});
        }
    };
    // For level 10 at width 60, painting columns 45 to 55 skips green and yields red 45 to 50 and
    // black 50 to 55.
    add_clipped(meter_colour::red, parts.red);
    add_clipped(meter_colour::black, parts.black);
    return paint;
}

} // namespace qorlum
