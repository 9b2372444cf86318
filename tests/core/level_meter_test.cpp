/*
 * Checks the level meter's arithmetic from the level clamp up to the fills of a repaint. Most
 * suites run a table of worked values; the strip suite instead tries each pair of levels on
 * several widths and compares the strip with the colours found column by column. The steps build
 * on one another: a clamped level becomes a column, columns bound the green, red and black spans,
 * and two sets of spans give the strip that changes. Spans are half-open, so {0, 60} holds columns
 * 0 to 59 and a span whose ends are equal holds none.
 */
#include "recording/level_meter.h"

#include <gtest/gtest.h>

#include <string>

namespace qorlum {
namespace {

struct clamp_case {
    const char* name;
    int v;
    std::int8_t shown;
};

// Both ends of the scale are tested on the limit and one step beyond it: -40 stays and -41 becomes
// -40, 20 stays and 21 becomes 20. A comparison that is off by one fails at these rows.
const clamp_case kClampCases[] = {
    {"lowest_buffer_level", -128, -40},
    {"stop_level", -60, -40},
    {"below_floor", -41, -40},
    {"floor", -40, -40},
    {"zero", 0, 0},
    {"ceiling", 20, 20},
    {"above_ceiling", 21, 20},
    {"full_scale", 24, 20},
    {"highest", 127, 20},
};

class meter_level_test : public testing::TestWithParam<clamp_case> {};

TEST_P(meter_level_test, holds_the_level_within_the_scale) {
    EXPECT_EQ(meter_level(GetParam().v), GetParam().shown);
}

// The lambda turns the row's name into the test's name. GoogleTest takes letters, digits and
// underscores there and needs the names in a suite to differ, so a new row must keep to both.
INSTANTIATE_TEST_SUITE_P(cases, meter_level_test, testing::ValuesIn(kClampCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct pos_case {
    const char* name;
    column_span client;
    std::int8_t level;
    std::int32_t pos;
};

// Worked out by hand: left + ((level + 40) * width) / 60, truncated.
const pos_case kPosCases[] = {
    {"w60_floor", {0, 60}, -40, 0},
    {"w60_one_step", {0, 60}, -39, 1},
    {"w60_zero_at_two_thirds", {0, 60}, 0, 40},
    {"w60_ceiling_is_right_edge", {0, 60}, 20, 60},
    {"w61_one_step", {0, 61}, -39, 1},
    {"w61_zero_truncates", {0, 61}, 0, 40},
    {"w61_below_ceiling_truncates", {0, 61}, 19, 59},
    {"w61_ceiling", {0, 61}, 20, 61},
    {"w59_one_step_stays_at_left", {0, 59}, -39, 0},
    {"w59_zero", {0, 59}, 0, 39},
    {"w119_zero", {0, 119}, 0, 79},
    {"w119_below_ceiling", {0, 119}, 19, 117},
    {"w1_below_ceiling", {0, 1}, 19, 0},
    {"w1_ceiling", {0, 1}, 20, 1},
    {"w0_ceiling", {7, 7}, 20, 7},
    {"offset_w133_zero", {10, 143}, 0, 98},
    {"offset_w133_minus_one", {10, 143}, -1, 96},
    {"offset_w133_floor", {10, 143}, -40, 10},
};

class level_pos_test : public testing::TestWithParam<pos_case> {};

// The division truncates before the left edge is added. For {10, 143} at level -1 that is 39 * 133
// / 60 = 86, so column 96. At width 59 the first step above the floor gives 59 / 60 = 0 and the
// meter does not move.
TEST_P(level_pos_test, truncates_toward_the_left_edge) {
    EXPECT_EQ(level_pos(GetParam().client, GetParam().level), GetParam().pos);
}

INSTANTIATE_TEST_SUITE_P(cases, level_pos_test, testing::ValuesIn(kPosCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct parts_case {
    const char* name;
    column_span client;
    std::int8_t level;
    column_span green, red, black;
};

// A colour that is absent is an empty span placed where its neighbour ends, not a span of zeros:
// {0, 60} at level 0 gives red {40, 40}. On {10, 143} at level 5, green ends at the column of
// level 0, 98, and red at 10 + 45 * 133 / 60 = 109. Below zero, green ends at the level itself.
const parts_case kPartsCases[] = {
    {"w60_floor_all_black", {0, 60}, -40, {0, 0}, {0, 0}, {0, 60}},
    {"w60_zero_no_red", {0, 60}, 0, {0, 40}, {40, 40}, {40, 60}},
    {"w60_ceiling_no_black", {0, 60}, 20, {0, 40}, {40, 60}, {60, 60}},
    {"w61_zero", {0, 61}, 0, {0, 40}, {40, 40}, {40, 61}},
    {"w61_one_red_column", {0, 61}, 1, {0, 40}, {40, 41}, {41, 61}},
    {"w59_one_red_column", {0, 59}, 1, {0, 39}, {39, 40}, {40, 59}},
    {"w119_red_middle", {0, 119}, 10, {0, 79}, {79, 99}, {99, 119}},
    {"w119_green_only", {0, 119}, -20, {0, 39}, {39, 39}, {39, 119}},
    {"w1_above_zero_rounds_to_nothing", {0, 1}, 19, {0, 0}, {0, 0}, {0, 1}},
    {"offset_w133_red", {10, 143}, 5, {10, 98}, {98, 109}, {109, 143}},
};

class parts_test : public testing::TestWithParam<parts_case> {};

TEST_P(parts_test, green_red_and_black_cover_the_meter_in_order) {
    const parts_case& c = GetParam();
    const meter_parts parts = parts_of(c.client, c.level);
    EXPECT_EQ(parts.green, c.green);
    EXPECT_EQ(parts.red, c.red);
    EXPECT_EQ(parts.black, c.black);
}

INSTANTIATE_TEST_SUITE_P(cases, parts_test, testing::ValuesIn(kPartsCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Looks at right edges alone, which is enough because the spans follow each other without gaps. An
// empty red span ends where green ends, so the test falls through to black. The caller must pass a
// column inside the meter, since one left of it would also come out as green.
meter_colour colour_at(const meter_parts& parts, std::int32_t x) {
    if (x < parts.green.right) {
        return meter_colour::green;
    }
    return x < parts.red.right ? meter_colour::red : meter_colour::black;
}

class changed_strip_test : public testing::TestWithParam<std::int32_t> {};

// For every pair of levels the strip is exactly the span of columns whose colour changes: none
// outside it, and its first and last columns both change.
TEST_P(changed_strip_test, is_the_smallest_span_holding_every_changed_column) {
    // A left edge of 3 makes a strip computed from column 0 show up as wrong. With width 0 the
    // column loop has no turns and the symmetry check is what remains.
    const column_span client{3, 3 + GetParam()};
    for (int from = meter_floor; from <= meter_ceiling; ++from) {
        for (int to = meter_floor; to <= meter_ceiling; ++to) {
            const auto a = static_cast<std::int8_t>(from);
            const auto b = static_cast<std::int8_t>(to);
            const meter_parts before = parts_of(client, a);
            const meter_parts after = parts_of(client, b);
            const column_span strip = changed_strip(client, a, b);
            // The strip must not depend on direction: rising from a to b touches the same columns
            // as falling from b to a.
            EXPECT_EQ(strip, changed_strip(client, b, a));
            for (std::int32_t x = client.left; x < client.right; ++x) {
                const bool changed = colour_at(before, x) != colour_at(after, x);
                const bool inside = x >= strip.left && x < strip.right;
                ASSERT_EQ(changed, inside) << from << " -> " << to << " column " << x;
            }
        }
    }
}

// Widths 59, 60 and 61 lie around the 60 steps of the scale: below 60 some neighbouring levels
// share a column and their strip is empty, at 60 a step is one column, and at 600 it is ten.
INSTANTIATE_TEST_SUITE_P(widths, changed_strip_test,
                         testing::Values(0, 1, 7, 59, 60, 61, 119, 120, 133, 600));

struct paint_case {
    const char* name;
    std::int8_t level;
    column_span painted;
    int count;
    // The first `count` entries are meaningful; the rest are value-initialised and not compared.
    meter_fill fills[3];
};

// A meter 60 columns wide: level 10 ends at 50, -10 at 30.
const paint_case kPaintCases[] = {
    {"whole_meter",
     10,
     {0, 60},
     3,
     {{meter_colour::green, {0, 40}},
      {meter_colour::red, {40, 50}},
      {meter_colour::black, {50, 60}}}},
    {"red_and_black_are_clipped_to_the_paint",
     10,
     {45, 55},
     2,
     {{meter_colour::red, {45, 50}}, {meter_colour::black, {50, 55}}}},
    {"green_is_clipped_on_its_left_only", 10, {10, 20}, 1, {{meter_colour::green, {10, 40}}}},
    {"below_zero_green_and_black",
     -10,
     {20, 35},
     2,
     {{meter_colour::green, {20, 30}}, {meter_colour::black, {30, 35}}}},
    {"floor_is_one_black_fill", -40, {0, 60}, 1, {{meter_colour::black, {0, 60}}}},
    {"last_column_at_ceiling", 20, {59, 60}, 1, {{meter_colour::red, {59, 60}}}},
    {"first_column_past_zero", 0, {40, 41}, 1, {{meter_colour::black, {40, 41}}}},
    {"first_column_at_ceiling", 20, {0, 1}, 1, {{meter_colour::green, {0, 40}}}},
};

class paint_fills_test : public testing::TestWithParam<paint_case> {};

// Red and black are cut to the painted columns on both sides, green on its left alone. Painting
// {10, 20} at level 10 therefore expects green {10, 40}, which runs on past the paint to the
// column of level 0.
TEST_P(paint_fills_test, fills_what_the_paint_reaches) {
    const paint_case& c = GetParam();
    const meter_paint paint = paint_fills({0, 60}, c.level, c.painted);
    // Must stop the test on a mismatch, because the loop below indexes the returned fills by the
    // expected count.
    ASSERT_EQ(paint.count, c.count);
    for (int i = 0; i < c.count; ++i) {
        EXPECT_EQ(paint.fills[i].colour, c.fills[i].colour) << i;
        EXPECT_EQ(paint.fills[i].span, c.fills[i].span) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(cases, paint_fills_test, testing::ValuesIn(kPaintCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace qorlum
