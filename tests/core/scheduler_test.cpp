#include "playback/scheduler.h"

#include "programme_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace qorlum::test {
namespace {

struct message_entry {
    std::uint8_t importance;
    std::uint32_t length;
};

// One table of messages and the five terms expected from it. The name becomes part of the test's
// name, so GoogleTest needs it to be unique and made of letters, digits and underscores.
struct terms_case {
    const char* name;
    std::vector<message_entry> messages;
    std::uint16_t top_weight;
    std::int32_t budget;
    std::int32_t load;
    std::int32_t gap;
    std::int16_t bias;
};

// Ten equal entries. It has to stand above kTermsCases, which copies it during initialisation, and
// that runs in order of definition within a file.
const std::vector<message_entry> ten_of_72(10, {72, 330750});

// The budgets fit 6615000 * 35 / top_weight, cut to a whole number: 231525000 / 72 = 3215625 and
// 231525000 / 95 = 2437105. An empty table counts as top weight 35, which leaves 6615000. The load
// adds up over the messages, so ten_of_72 has ten times the 473976 of one_of_72.
const terms_case kTermsCases[] = {
    {"empty_table", {}, 35, 6615000, 0, 1168310, 50},
    {"one_of_72", {{72, 330750}}, 72, 3215625, 473976, 358319, 43},
    {"ten_of_72", ten_of_72, 72, 3215625, 4739760, 82732, -17},
    {"pair_95_50", {{95, 220500}, {50, 220500}}, 95, 2437105, 555205, 254904, 39},
};

class rotation_terms_test : public ::testing::TestWithParam<terms_case> {};

TEST_P(rotation_terms_test, match_the_worked_figures) {
    const terms_case& c = GetParam();
    installation inst;
    for (std::size_t i = 0; i < c.messages.size(); ++i) {
        // add_message takes the length before the importance, the reverse of message_entry. Both
        // are integers, so swapped arguments would still compile.
        inst.add_message(static_cast<std::int16_t>(i), c.messages[i].length,
                         c.messages[i].importance);
    }
    rotation_terms t = rotation_terms_of(inst.p.messages, inst.p.clock);
    EXPECT_EQ(t.top_weight, c.top_weight);
    EXPECT_EQ(t.budget, c.budget);
    EXPECT_EQ(t.load, c.load);
    EXPECT_EQ(t.gap, c.gap);
    EXPECT_EQ(t.bias, c.bias);

    // Starting from the count gives a fresh run. The gap it leaves in the scheduler must equal the
    // one computed directly above.
    inst.p.scheduler.current_message = inst.p.messages.count;
    choose_next_message(inst.p);
    EXPECT_EQ(inst.p.scheduler.gap, c.gap);
    // With no records the count is 0, so index 0 here means "none" and not the first record.
    if (c.messages.empty()) {
        EXPECT_EQ(inst.p.scheduler.current_message, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(scheduler_test, rotation_terms_test, ::testing::ValuesIn(kTermsCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(scheduler_test, a_single_message_of_top_weight_is_chosen_every_run) {
    installation inst;
    inst.add_message(0, 330750, 72);
    inst.p.scheduler.current_message = inst.p.messages.count;
    // Only the first run is a fresh start; the later ones start from 0 and must wrap round to the
    // same record. The dice move by 27 modulo 100 at each visit, so these fifty runs meet fifty
    // different rolls.
    for (int run = 0; run < 50; ++run) {
        choose_next_message(inst.p);
        ASSERT_EQ(inst.p.scheduler.current_message, 0) << "run " << run;
        ASSERT_EQ(inst.p.messages.items[0].wait_count, 0) << "run " << run;
    }
}

// Five messages; the eligible ones weigh the top weight with a positive bias, so the first one
// a run visits is certain to be chosen. The others are forced inactive: visited, never chosen.
struct order_case {
    const char* name;
    std::vector<int> eligible;
    std::int8_t current;
    std::int8_t chosen; // 5: none
    // Records visited, the chosen one included. It indexes dice_after, so it must stay within 0 to
    // 5.
    int visits;
    std::array<std::uint16_t, 5> wait_counts; // after the run, from 0 before it
};

// A run starts after the current record and comes to that record last. From 3 with 1 and 3
// eligible it visits 4, 0 and 1: records 4 and 0 each wait one more run, and 1 is chosen with its
// count at 0.
const order_case kOrderCases[] = {
    {"only_3_from_3_visits_4_0_1_2_3", {3}, 3, 3, 5, {1, 1, 1, 0, 1}},
    {"fresh_start_from_0", {1, 3}, 5, 1, 2, {1, 0, 0, 0, 0}},
    {"negative_current_is_fresh", {1, 3}, -1, 1, 2, {1, 0, 0, 0, 0}},
    {"after_1_comes_3", {1, 3}, 1, 3, 2, {0, 0, 1, 0, 0}},
    {"after_3_wraps_to_1", {1, 3}, 3, 1, 3, {1, 0, 0, 0, 1}},
    {"none_eligible_ends_at_count", {}, 2, 5, 5, {1, 1, 1, 1, 1}},
};

class visit_order : public ::testing::TestWithParam<order_case> {};

TEST_P(visit_order, chooses_the_first_certain_record_in_round_robin_order) {
    const order_case& c = GetParam();
    installation inst;
    for (int i = 0; i < 5; ++i) {
        mes_blk& r = inst.add_message(static_cast<std::int16_t>(i), 1000, 72);
        r.override = forced_inactive;
    }
    for (int i : c.eligible) {
        inst.p.messages.items[static_cast<std::size_t>(i)].override = follow_schedule;
    }
    inst.p.scheduler.current_message = c.current;
    choose_next_message(inst.p);
    EXPECT_EQ(inst.p.scheduler.current_message, c.chosen);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(inst.p.messages.items[static_cast<std::size_t>(i)].wait_count,
                  c.wait_counts[static_cast<std::size_t>(i)])
            << "record " << i;
    }
    // Every visit rolls the dice once: (now mod 64 + dice + 20) mod 100, from 50.
    const std::uint16_t dice_after[] = {50, 77, 4, 31, 58, 85};
    // The step is 27, which is 7 from the clock plus 20: 50, 77, then 104 - 100 = 4. The six
    // values differ, so the dice show exactly how many records were visited.
    EXPECT_EQ(inst.p.scheduler.dice, dice_after[c.visits]);
}

INSTANTIATE_TEST_SUITE_P(scheduler_test, visit_order, ::testing::ValuesIn(kOrderCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(scheduler_test, a_message_whose_chance_is_below_zero_waits_and_stops_at126) {
    // Weight 1 against the least top weight of 35, and a load so large that the bias is -45:
    // eligible, yet its chance is 0 however long it has waited.
    installation inst;
    inst.add_message(0, 0x7FFFFFFF, 1);
    rotation_terms t = rotation_terms_of(inst.p.messages, inst.p.clock);
    ASSERT_EQ(t.bias, -45);
    inst.p.scheduler.current_message = inst.p.messages.count;
    for (int run = 0; run < 200; ++run) {
        choose_next_message(inst.p);
        ASSERT_EQ(inst.p.scheduler.current_message, 1) << "run " << run;
        // The count is 1 after run 0, reaches 126 after run 125 and stays there for the remaining
        // runs.
        ASSERT_EQ(inst.p.messages.items[0].wait_count, std::min(run + 1, 126)) << "run " << run;
    }
}

TEST(scheduler_test, a_load_wrapped_negative_to_a_zero_divisor_does_not_trap) {
    // A length above 2^31 is negative as signed 32-bit: this one makes the load -810005, whose
    // shifted value cancels the gap's divisor exactly. The run goes on with a divisor of 1.
    installation inst;
    // As signed 32-bit this length is 4294013966 - 4294967296 = -953330.
    inst.add_message(0, 4294013966u, 35);
    rotation_terms t = rotation_terms_of(inst.p.messages, inst.p.clock);
    EXPECT_EQ(t.load, -810005);
    // The product is 3697785000, above the signed 32-bit limit, so the expected gap is its wrapped
    // value, -597182296.
    EXPECT_EQ(t.gap, static_cast<std::int32_t>(6615000LL * 559 - 4294967296LL));
    inst.p.scheduler.current_message = inst.p.messages.count;
    choose_next_message(inst.p);
    EXPECT_EQ(inst.p.scheduler.gap, t.gap);
}

// The share of plays of two messages of 20 s, the first of the top weight (certain whenever it
// is visited), the second of a lower weight w whose chance grows by w^2 * 100 / top^2 each time
// it is passed over. A run after the first message visits the second first; a run after the
// second visits the first first, which takes it. So per play of the second the first plays
// 1 + (1 - P0) + (1 - P0)(1 - P1) + ... times, Pk = ((k + 1) w^2 100 / top^2 + bias) / 100 for
// a dice evenly spread over 0..99. The bias is worked out by hand from the loads:
//   95 and 50: 39 (the worked example);
//   95 and 72: load (2321 + 1508) * (95 + 72) = 639443, bias 50 - 639443 / 48742 = 37;
//   50 and 20: load (4410 + 2866) * (50 + 20) = 509320, bias 50 - 509320 / 92610 = 45.
struct share_case {
    const char* name;
    std::uint8_t top, low;
    int bias;
};

const share_case kShareCases[] = {
    {"weights_95_and_50", 95, 50, 39},
    {"weights_95_and_72", 95, 72, 37},
    {"weights_50_and_20", 50, 20, 45},
};

double expected_low_share(const share_case& c) {
    double top_per_low = 0, not_yet = 1;
    for (int k = 0; not_yet > 0; ++k) {
        top_per_low += not_yet;
        const int p = (k + 1) * c.low * c.low * 100 / (c.top * c.top) + c.bias;
        not_yet *= 1 - std::min(p, 100) / 100.0;
    }
    return 1 / (1 + top_per_low);
}

class play_share : public ::testing::TestWithParam<share_case> {};

TEST_P(play_share, follows_the_square_of_the_weights) {
    const share_case& c = GetParam();
    installation inst;
    inst.add_message(0, 220500, c.top);
    inst.add_message(1, 220500, c.low);
    ASSERT_EQ(rotation_terms_of(inst.p.messages, inst.p.clock).bias, c.bias);
    inst.p.scheduler.current_message = inst.p.messages.count;
    // The clock moves on by an uneven number of seconds between runs, as a real programme's
    // does, so the dice the clock's low bits feed is spread over its range.
    std::uint32_t seed = 12345;
    int low_plays = 0, plays = 0;
    for (int run = 0; run < 20000; ++run) {
        seed = seed * 1103515245u + 12345u;
        inst.p.clock.now = test_now + static_cast<std::int32_t>(run * 30 + (seed >> 16) % 64);
        choose_next_message(inst.p);
        if (inst.p.scheduler.current_message < 2) {
            ++plays;
            low_plays += inst.p.scheduler.current_message == 1 ? 1 : 0;
        }
    }
    const double share = static_cast<double>(low_plays) / plays;
    EXPECT_NEAR(share, expected_low_share(c), 0.02) << low_plays << " of " << plays;
}

INSTANTIATE_TEST_SUITE_P(scheduler_test, play_share, ::testing::ValuesIn(kShareCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Background music: which record follows `current` among four, by what qualifies.
struct music_case {
    const char* name;
    std::vector<int> qualifying; // the others have repeat_count 0, are forced off or have no audio
    std::int8_t current;
    std::int8_t chosen; // 4: none
};

const music_case kMusicCases[] = {
    {"fresh_start_takes_the_first", {1, 2}, 4, 1},
    {"next_after_current", {1, 2}, 1, 2},
    {"wraps_around", {1, 2}, 2, 1},
    {"a_single_one_again_and_again", {2}, 2, 2},
    {"none_qualifies", {}, 0, 4},
};

class music_rotation : public ::testing::TestWithParam<music_case> {};

TEST_P(music_rotation, takes_the_next_qualifying_record) {
    const music_case& c = GetParam();
    installation inst;
    // Each record fails for one reason of its own. The references are held across the later
    // add_music calls, so this relies on the table not moving its records as it fills.
    mus_blk& repeat_zero = inst.add_music(inst.p.background_music, 0, 1000, 0, 1000, 0);
    mus_blk& forced_off = inst.add_music(inst.p.background_music, 1, 1000, 0, 1000, 1);
    mus_blk& no_audio = inst.add_music(inst.p.background_music, -1, 1000, 0, 1000, 1);
    mus_blk& expired = inst.add_music(inst.p.background_music, 3, 1000, 0, 1000, 1);
    forced_off.override = forced_inactive;
    // An expiry equal to the present moment already counts as expired.
    expired.expiry = test_now;
    mus_blk* records[] = {&repeat_zero, &forced_off, &no_audio, &expired};
    // All four conditions are set, whichever one the record failed, so the loop needs no knowledge
    // of the reason.
    for (int i : c.qualifying) {
        mus_blk& r = *records[i];
        r.repeat_count = 3;
        r.override = follow_schedule;
        r.slot = static_cast<std::int16_t>(i);
        r.expiry = time_never;
    }
    inst.p.scheduler.current_music = c.current;
    choose_next_music(inst.p);
    EXPECT_EQ(inst.p.scheduler.current_music, c.chosen);
}

INSTANTIATE_TEST_SUITE_P(scheduler_test, music_rotation, ::testing::ValuesIn(kMusicCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(scheduler_test, an_only_music_with_repeat_count_zero_is_never_chosen) {
    installation inst;
    inst.add_music(inst.p.background_music, 0, 1000, 0, 1000, 0);
    inst.p.scheduler.current_music = 1;
    choose_next_music(inst.p);
    EXPECT_EQ(inst.p.scheduler.current_music, 1);
    // Starting from the record itself must not let it through either: the run comes back to it,
    // rejects it and ends at the count.
    inst.p.scheduler.current_music = 0;
    choose_next_music(inst.p);
    EXPECT_EQ(inst.p.scheduler.current_music, 1);
}

} // namespace
} // namespace qorlum::test
