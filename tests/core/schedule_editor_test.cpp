// The schedule editor's set-up and OK step on whole records: what the controls show, which
// fields an untouched edit keeps exactly, the importance radios, the weekday boxes with bit 7,
// override back to 0, and the order in which OK applies the edits.
#include "core/time_zone.h"

#include "dialogs/schedule_editor.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>

namespace qorlum {
namespace {

using test::time_zone;

// A pack's record: a name of the full 29 characters, a schedule that restricts everything.
mes_blk pack_record() {
    mes_blk r;
    r.id = 4711;
    r.length = 55125;
    r.commence = 889950600; // 15 March 1998 09:30:00 in Berlin
    r.expiry = time_never;
    r.from_minute = 480;
    r.to_minute = 1020;
    r.from_day = 341;
    r.to_day = 30;
    r.weekdays = 0x80 | 0x3E; // Monday to Friday, and the ignored bit 7
    r.override = forced_inactive;
    r.slot = 17;
    r.set_name("Opening hours over Christmas!"); // 29 characters
    r.music_link = 3;
    r.importance = 73;
    r.wait_count = 42;
    return r;
}

TEST(editor_setup_test, shows_every_field_as_text) {
    time_zone zone("Europe/Berlin");
    const editor_view v = editor_setup(pack_record());
    EXPECT_EQ(v.name, "Opening hours over Christmas!");
    EXPECT_EQ(v.commence_date, "15/3/98");
    EXPECT_EQ(v.commence_time, "09:30:00");
    EXPECT_EQ(v.expiry_date, "NEVER");
    EXPECT_EQ(v.expiry_time, "");
    EXPECT_EQ(v.from, "08:00");
    EXPECT_EQ(v.to, "17:00");
    EXPECT_EQ(v.importance, importance_radio::normal);
    EXPECT_EQ(v.weekdays, 0x3E); // bit 7 has no box
}

TEST(editor_ok_test, untouched_edits_keep_their_exact_values) {
    time_zone zone("Europe/Berlin");
    mes_blk r = pack_record();
    r.commence = 0;
    r.expiry = time_never;
    r.from_minute = 0;
    r.to_minute = 1440;
    const editor_view v = editor_setup(r);
    EXPECT_EQ(v.commence_date, "IMMEDIATE");
    EXPECT_EQ(v.commence_time, "");
    EXPECT_EQ(v.expiry_date, "NEVER");
    EXPECT_EQ(v.expiry_time, "");

    mes_blk expected = r;
    expected.importance = 72; // the radio's value
    expected.override = follow_schedule;
    EXPECT_EQ(editor_ok(r, untouched(r)), expected); // the 29-character name stays whole
}

TEST(editor_ok_test, shown_texts_typed_back_change_nothing) {
    time_zone zone("Australia/Sydney");
    const mes_blk r = pack_record();
    const editor_view v = editor_setup(r);
    editor_changes c = untouched(r);
    c.commence_date = v.commence_date;
    c.commence_time = v.commence_time;
    c.expiry_date = v.expiry_date;
    c.expiry_time = v.expiry_time;
    c.from = v.from;
    c.to = v.to;
    const mes_blk out = editor_ok(r, c);
    EXPECT_EQ(out.commence, r.commence);
    EXPECT_EQ(out.expiry, r.expiry);
    EXPECT_EQ(out.from_minute, r.from_minute);
    EXPECT_EQ(out.to_minute, r.to_minute);
}

TEST(editor_ok_test, an_edited_name_keeps_at_most27_characters) {
    const mes_blk r = pack_record();
    editor_changes c = untouched(r);
    c.name = editor_setup(r).name; // the 29 characters shown, the edit marked modified
    EXPECT_EQ(editor_ok(r, c).name_text(), "Opening hours over Christma");
    c.name = "Caf\xE9 hours";
    EXPECT_EQ(editor_ok(r, c).name_text(), "Caf\xE9 hours");
    c.name = "";
    EXPECT_EQ(editor_ok(r, c).name_text(), "");
}

struct importance_case {
    std::uint8_t importance;
    importance_radio shown;
    std::uint8_t stored;
};

class importance_radios : public testing::TestWithParam<importance_case> {};

TEST_P(importance_radios, shown_by_range_stored_by_radio) {
    const auto& c = GetParam();
    mes_blk r = pack_record();
    r.importance = c.importance;
    EXPECT_EQ(editor_setup(r).importance, c.shown);
    EXPECT_EQ(editor_ok(r, untouched(r)).importance, c.stored);
}

INSTANTIATE_TEST_SUITE_P(cases, importance_radios,
                         testing::Values(importance_case{0, importance_radio::very_low, 20},
                                         importance_case{30, importance_radio::very_low, 20},
                                         importance_case{31, importance_radio::low, 50},
                                         importance_case{60, importance_radio::low, 50},
                                         importance_case{61, importance_radio::normal, 72},
                                         importance_case{73, importance_radio::normal, 72},
                                         importance_case{80, importance_radio::normal, 72},
                                         importance_case{81, importance_radio::high, 85},
                                         importance_case{90, importance_radio::high, 85},
                                         importance_case{91, importance_radio::very_high, 95},
                                         importance_case{100, importance_radio::very_high, 95},
                                         importance_case{255, importance_radio::very_high, 95}),
                         [](const auto& info) {
                             return "importance_" + std::to_string(info.param.importance);
                         });

TEST(editor_ok_test, the_selected_radio_wins) {
    const mes_blk r = pack_record();
    editor_changes c = untouched(r);
    for (const importance_choice& choice : importance_choices) {
        c.importance = choice.radio;
        EXPECT_EQ(editor_ok(r, c).importance, choice.stored) << choice.label;
    }
}

TEST(editor_ok_test, override_goes_back_to_following_the_schedule) {
    for (int o : {0, 1, 2, 7}) { // follow, forced active, forced inactive, and a stray value
        mes_blk r = pack_record();
        r.override = static_cast<std::uint8_t>(o);
        EXPECT_EQ(editor_ok(r, untouched(r)).override, follow_schedule) << o;
    }
}

TEST(editor_ok_test, weekday_boxes_set_bits_zero_to_six_and_keep_bit_seven) {
    const struct {
        std::uint8_t stored;
        std::uint8_t ticked;
        std::uint8_t result;
    } cases[] = {
        {0x80 | 0x3E, 0x41, 0x80 | 0x41}, // weekdays become the weekend, bit 7 stays
        {0x7F, 0x00, 0x00},               // no box ticked
        {0x00, 0x7F, 0x7F},               // every box ticked, bit 7 stays clear
        {0x80, 0xFF, 0xFF},               // a ticked "bit 7" from the caller is no box
        {0x7F, 0x80, 0x00},
    };
    for (const auto& c : cases) {
        mes_blk r = pack_record();
        r.weekdays = c.stored;
        editor_changes ch = untouched(r);
        ch.weekdays = c.ticked;
        EXPECT_EQ(editor_ok(r, ch).weekdays, c.result) << int{c.stored} << " " << int{c.ticked};
    }
    for (const weekday_box& box : weekday_boxes) {
        mes_blk r = pack_record();
        r.weekdays = box.bit;
        EXPECT_EQ(editor_setup(r).weekdays, box.bit) << box.label;
    }
}

TEST(editor_ok_test, date_then_time_keep_the_time_of_day_across_summer_time) {
    time_zone zone("Europe/Berlin");
    const mes_blk r = pack_record(); // commence 15 March 1998 09:30:00 CET
    editor_changes c = untouched(r);
    c.commence_date = "1/7/98";
    EXPECT_EQ(editor_ok(r, c).commence, 899278200); // 1 July 1998 09:30:00 CEST
    c.commence_time = "14:00";
    EXPECT_EQ(editor_ok(r, c).commence, 899294400); // 1 July 1998 14:00:00 CEST
}

TEST(editor_ok_test, the_time_applies_to_the_date_just_parsed) {
    time_zone zone("UTC");
    mes_blk r = pack_record();
    r.expiry = 2145916800; // 1 January 2038 00:00:00
    editor_changes c = untouched(r);
    // The date moves to 19 January 2038 00:00:00; 23:00 on that day lies past the range, so
    // the time keeps the date just parsed. (Applied the other way round, 23:00 on 1 January
    // would fit and the date would then fail, keeping 1 January 23:00.)
    c.expiry_date = "19/1/38";
    c.expiry_time = "23:00";
    EXPECT_EQ(editor_ok(r, c).expiry, 2147472000); // 19 January 2038 00:00:00
    c.expiry_time = "3:14:07";
    EXPECT_EQ(editor_ok(r, c).expiry, time_never);
}

TEST(editor_ok_test, never_typed_into_the_commence_date) {
    const mes_blk r = pack_record();
    editor_changes c = untouched(r);
    c.commence_date = "never";
    EXPECT_EQ(editor_ok(r, c).commence, time_never);
}

TEST(editor_ok_test, a_window_across_midnight) {
    const mes_blk r = pack_record();
    editor_changes c = untouched(r);
    c.from = "22:00";
    c.to = "6:00";
    const mes_blk out = editor_ok(r, c);
    EXPECT_EQ(out.from_minute, 1320);
    EXPECT_EQ(out.to_minute, 360);
}

TEST(editor_ok_test, only_the_first24_characters_of_an_edit_are_read) {
    time_zone zone("UTC");
    mes_blk r = pack_record();
    r.commence = 889954200; // 15 March 1998 09:30:00
    editor_changes c = untouched(r);
    c.commence_date = std::string(20, ' ') + "1/7/98"; // the year falls past the 24th character
    c.from = std::string(24, ' ') + "22:00";           // nothing of the time is read
    const mes_blk out = editor_ok(r, c);
    EXPECT_EQ(out.commence, 899285400); // 1 July 1998 09:30:00: the year stayed
    EXPECT_EQ(out.from_minute, r.from_minute);
}

TEST(editor_ok_test, keeps_every_field_the_editor_does_not_show) {
    const mes_blk r = pack_record();
    editor_changes c = untouched(r);
    c.name = "Changed";
    c.commence_date = "i";
    c.expiry_date = "1/1/99";
    c.from = "1";
    c.to = "2";
    c.importance = importance_radio::very_high;
    c.weekdays = 0x01;
    const mes_blk out = editor_ok(r, c);
    EXPECT_EQ(out.id, r.id);
    EXPECT_EQ(out.length, r.length);
    EXPECT_EQ(out.from_day, r.from_day);
    EXPECT_EQ(out.to_day, r.to_day);
    EXPECT_EQ(out.slot, r.slot);
    EXPECT_EQ(out.music_link, r.music_link);
    EXPECT_EQ(out.wait_count, r.wait_count);
}

} // namespace
} // namespace qorlum
