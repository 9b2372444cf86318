#include "edit_dialog_resource.h"
#include "edit_dlg.h"
#include "player_support.h"

#include "library/records.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qorlum::ui {
namespace {

using test::scheduled_message;

// Local times in the tests' zone (UTC).
constexpr std::int32_t mar_15_1998_0930 = 889954200;
constexpr std::int32_t mar_15_1998_093017 = 889954217;
constexpr std::int32_t jul_1_1998_0930 = 899285400;
constexpr std::int32_t jul_1_1998_1400 = 899301600;
constexpr std::int32_t dec_25_1998_235959 = 914630399;
constexpr std::int32_t mar_15_1998_1500 = 889974000;
constexpr std::int32_t mar_15_1998_0000 = 889920000;

// 29 characters, as a pack may store: more than the name edit lets anyone type.
constexpr const char* pack_name = "Seasonal offers all this week";

std::array<std::uint8_t, mes_blk_size> bytes(const mes_blk& r) {
    std::array<std::uint8_t, mes_blk_size> out{};
    encode(r, out);
    return out;
}

// A message whose fields the editor's texts cannot all show exactly: a 29-character name, a
// commence time with seconds, weekday bit 7 set, a window end past any clock, a wait counted.
mes_blk stored_message() {
    mes_blk m = scheduled_message(pack_name, 72, 3);
    m.commence = mar_15_1998_093017;
    m.expiry = dec_25_1998_235959;
    m.from_minute = 485;
    m.to_minute = 1599;
    m.weekdays = 0x80 | 0x04 | 0x01; // Tuesday and Sunday
    m.wait_count = 17;
    m.music_link = 2;
    return m;
}

// The dialog on message 1 of a table of two, shown as the main window shows it but not run
// modally, so the test drives its controls and reads what OK stored.
struct editor : test::player_fixture {
    explicit editor(const mes_blk& m) {
        p.messages.items[0] = scheduled_message("Neighbour", 50, 0);
        p.messages.items[1] = m;
        p.messages.count = 2;
        dialog = std::make_unique<edit_dlg>(session, 1, nullptr);
        dialog->show();
        QApplication::processEvents();
    }

    template <class T> T* control(int id) { return dialog->controls().control_as<T>(id); }
    QLineEdit* edit(int id) { return control<QLineEdit>(id); }
    QCheckBox* weekday(int i) { return control<QCheckBox>(edit_id::first_weekday + i); }
    QRadioButton* radio(int i) { return control<QRadioButton>(edit_id::first_importance + i); }
    // Replaces the edit's text by typing, as the user does after selecting all of it.
    void type(int id, const char* text) {
        QLineEdit* e = edit(id);
        e->setFocus();
        e->selectAll();
        QTest::keyClicks(e, QString::fromLatin1(text));
    }
    void click(int id) { QTest::mouseClick(control<QAbstractButton>(id), Qt::LeftButton); }
    // The index of the one marked importance radio, -1 when none or several are.
    int marked_importance() {
        int marked = -1;
        for (int i = 0; i < static_cast<int>(importance_choices.size()); ++i) {
            if (radio(i)->isChecked()) {
                marked = marked == -1 ? i : -2;
            }
        }
        return marked < 0 ? -1 : marked;
    }
    const mes_blk& stored() const { return p.messages.items[1]; }

    std::unique_ptr<edit_dlg> dialog;
};

TEST(edit_dlg_test, setup_shows_the_message_with_every_edit_unmodified) {
    editor e(stored_message());
    EXPECT_EQ(e.dialog->windowTitle(), "Edit Message Schedule");
    const std::pair<int, const char*> shown[] = {
        {edit_id::name, pack_name},
        {edit_id::commence_date, "15/3/98"},
        {edit_id::commence_time, "09:30:17"},
        {edit_id::expiry_date, "25/12/98"},
        {edit_id::expiry_time, "23:59:59"},
        {edit_id::from, "08:05"},
        {edit_id::to, "26:39"},
    };
    for (const auto& [id, text] : shown) {
        EXPECT_EQ(e.edit(id)->text(), QString::fromLatin1(text)) << id;
        EXPECT_FALSE(e.edit(id)->isModified()) << id;
    }
    // Monday first; Tuesday and Sunday ticked, bit 7 shows nowhere.
    const bool ticked[] = {false, true, false, false, false, false, true};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(e.weekday(i)->text(), weekday_boxes[static_cast<std::size_t>(i)].label);
        EXPECT_EQ(e.weekday(i)->isChecked(), ticked[i]) << i;
    }
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(e.radio(i)->text(), importance_choices[static_cast<std::size_t>(i)].label);
    }
    EXPECT_EQ(e.marked_importance(), 2); // Normal
}

TEST(edit_dlg_test, immediate_and_never_show_with_empty_times) {
    mes_blk m = scheduled_message("Always", 72, 0);
    m.commence = 0;
    m.expiry = time_never;
    editor e(m);
    EXPECT_EQ(e.edit(edit_id::commence_date)->text(), "IMMEDIATE");
    EXPECT_EQ(e.edit(edit_id::commence_time)->text(), "");
    EXPECT_EQ(e.edit(edit_id::expiry_date)->text(), "NEVER");
    EXPECT_EQ(e.edit(edit_id::expiry_time)->text(), "");
}

// Each label's mnemonic takes the focus to the edit it names.
TEST(edit_dlg_test, label_mnemonics_focus_their_edits) {
    editor e(stored_message());
    const std::pair<Qt::Key, int> keys[] = {
        {Qt::Key_C, edit_id::commence_date}, {Qt::Key_E, edit_id::expiry_date},
        {Qt::Key_F, edit_id::from},          {Qt::Key_T, edit_id::to},
        {Qt::Key_N, edit_id::name},
    };
    for (const auto& [key, id] : keys) {
        QTest::keyClick(e.dialog.get(), key, Qt::AltModifier);
        EXPECT_TRUE(e.edit(id)->hasFocus()) << id;
    }
}

// OK with no edit touched: the record comes back byte for byte but for the importance, which
// takes its radio's stored value, and `override`, which goes back to following the schedule.
struct untouched_case {
    const char* name;
    std::uint8_t importance;
    std::uint8_t override;
    int marked;
    std::uint8_t importance_after;
};

const untouched_case kUntouchedCases[] = {
    {"stored_values_stay", 72, follow_schedule, 2, 72},
    {"importance_100_from_a_pack_is_very_high_95", 100, follow_schedule, 4, 95},
    {"importance_73_is_normal_72", 73, follow_schedule, 2, 72},
    {"importance_31_is_low_50", 31, follow_schedule, 1, 50},
    {"importance_0_is_very_low_20", 0, follow_schedule, 0, 20},
    {"forced_inactive_follows_its_schedule_again", 85, forced_inactive, 3, 85},
    {"forced_active_follows_its_schedule_again", 20, forced_active, 0, 20},
};

class untouched_ok_test : public testing::TestWithParam<untouched_case> {};

TEST_P(untouched_ok_test, keeps_every_untouched_byte) {
    mes_blk m = stored_message();
    m.importance = GetParam().importance;
    m.override = GetParam().override;
    editor e(m);
    const mes_blk neighbour = e.p.messages.items[0];
    EXPECT_EQ(e.marked_importance(), GetParam().marked);
    e.click(edit_id::ok);
    EXPECT_EQ(e.dialog->result(), QDialog::Accepted);
    EXPECT_FALSE(e.dialog->isVisible());
    mes_blk expected = m;
    expected.importance = GetParam().importance_after;
    expected.override = follow_schedule;
    EXPECT_EQ(bytes(e.stored()), bytes(expected));
    EXPECT_EQ(e.stored().name_text(), pack_name);
    EXPECT_EQ(bytes(e.p.messages.items[0]), bytes(neighbour));
    EXPECT_TRUE(e.session.dirty());
}

INSTANTIATE_TEST_SUITE_P(cases, untouched_ok_test, testing::ValuesIn(kUntouchedCases),
                         [](const auto& info) { return std::string(info.param.name); });

// What the operator does, in order: type into an edit, or click a control (text null).
struct action {
    int id;
    const char* typed = nullptr;
};

struct edit_case {
    const char* name;
    std::vector<action> actions;
    void (*expect)(mes_blk& r); // the changes OK makes besides `override` back to 0
};

const edit_case kEditCases[] = {
    {"name_typed",
     {{edit_id::name, "Lunch specials"}},
     [](mes_blk& r) { r.set_name("Lunch specials"); }},
    {"never_typed_into_commence",
     {{edit_id::commence_date, "never"}},
     [](mes_blk& r) { r.commence = time_never; }},
    {"commence_date_keeps_its_time_of_day",
     {{edit_id::commence_date, "1/7/98"}},
     [](mes_blk& r) { r.commence = jul_1_1998_0930; }},
    // The time is parsed after the date whatever order they were typed in, so it applies to
    // the date just parsed.
    {"commence_time_applies_to_the_date_just_typed",
     {{edit_id::commence_time, "14:00"}, {edit_id::commence_date, "1/7/98"}},
     [](mes_blk& r) { r.commence = jul_1_1998_1400; }},
    {"expiry_time_3pm",
     {{edit_id::expiry_time, "3pm"}, {edit_id::expiry_date, "15/3/98"}},
     [](mes_blk& r) { r.expiry = mar_15_1998_1500; }},
    {"expiry_time_12am_is_midnight",
     {{edit_id::expiry_date, "15.3.1998"}, {edit_id::expiry_time, "12am"}},
     [](mes_blk& r) { r.expiry = mar_15_1998_0000; }},
    {"window_across_midnight",
     {{edit_id::from, "22:00"}, {edit_id::to, "6:00"}},
     [](mes_blk& r) {
         r.from_minute = 1320;
         r.to_minute = 360;
     }},
    // Only the first 24 characters are taken: the hour typed after them never arrives.
    {"text_past_24_characters_is_not_taken",
     {{edit_id::from, "xxxxxxxxxxxxxxxxxxxxx1:1 9"}},
     [](mes_blk& r) { r.from_minute = 61; }},
    {"low_radio", {{edit_id::first_importance + 1}}, [](mes_blk& r) { r.importance = 50; }},
    {"very_high_radio_after_very_low",
     {{edit_id::first_importance + 0}, {edit_id::first_importance + 4}},
     [](mes_blk& r) { r.importance = 95; }},
    // Tuesday cleared, Monday and Saturday ticked; bit 7 stays.
    {"weekdays_with_bit_7_kept",
     {{edit_id::first_weekday + 1}, {edit_id::first_weekday + 0}, {edit_id::first_weekday + 5}},
     [](mes_blk& r) { r.weekdays = 0x80 | 0x40 | 0x02 | 0x01; }},
};

class edited_ok_test : public testing::TestWithParam<edit_case> {};

TEST_P(edited_ok_test, stores_what_was_changed_and_nothing_else) {
    mes_blk m = stored_message();
    m.commence = mar_15_1998_0930;
    m.override = forced_inactive;
    editor e(m);
    for (const action& a : GetParam().actions) {
        if (a.typed != nullptr) {
            e.type(a.id, a.typed);
        } else {
            e.click(a.id);
        }
    }
    EXPECT_FALSE(e.session.dirty()); // nothing is stored before OK
    EXPECT_EQ(bytes(e.stored()), bytes(m));
    e.click(edit_id::ok);
    EXPECT_EQ(e.dialog->result(), QDialog::Accepted);
    mes_blk expected = m;
    expected.override = follow_schedule;
    GetParam().expect(expected);
    EXPECT_EQ(bytes(e.stored()), bytes(expected));
    EXPECT_TRUE(e.session.dirty());
}

INSTANTIATE_TEST_SUITE_P(cases, edited_ok_test, testing::ValuesIn(kEditCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(edit_dlg_test, cancel_and_escape_write_nothing) {
    for (bool escape : {false, true}) {
        SCOPED_TRACE(escape);
        mes_blk m = stored_message();
        m.override = forced_inactive;
        editor e(m);
        e.type(edit_id::name, "Changed");
        e.type(edit_id::commence_date, "never");
        e.click(edit_id::first_importance + 4);
        e.click(edit_id::first_weekday + 3);
        if (escape) {
            QTest::keyClick(e.edit(edit_id::name), Qt::Key_Escape);
        } else {
            e.click(edit_id::cancel);
        }
        EXPECT_EQ(e.dialog->result(), QDialog::Rejected);
        EXPECT_FALSE(e.dialog->isVisible());
        EXPECT_EQ(bytes(e.stored()), bytes(m));
        EXPECT_FALSE(e.session.dirty());
    }
}

// Enter in a field is OK; Enter on the focused Cancel button is Cancel.
struct enter_case {
    const char* name;
    int focused; // the control that has the focus when Enter is pressed
    bool stored;
};

const enter_case kEnterCases[] = {
    {"in_the_name_is_ok", edit_id::name, true},
    {"in_a_time_is_ok", edit_id::to, true},
    {"on_the_ok_button_is_ok", edit_id::ok, true},
    {"on_the_cancel_button_is_cancel", edit_id::cancel, false},
};

class enter_key_test : public testing::TestWithParam<enter_case> {};

TEST_P(enter_key_test, presses_what_the_user_expects) {
    const mes_blk m = stored_message();
    editor e(m);
    e.type(edit_id::name, "Changed");
    QWidget* focused = e.dialog->controls().control(GetParam().focused);
    focused->setFocus();
    QTest::keyClick(focused, Qt::Key_Return);
    EXPECT_FALSE(e.dialog->isVisible());
    EXPECT_EQ(e.dialog->result(), GetParam().stored ? QDialog::Accepted : QDialog::Rejected);
    EXPECT_EQ(e.stored().name_text(), GetParam().stored ? std::string("Changed") : m.name_text());
    EXPECT_EQ(e.session.dirty(), GetParam().stored);
}

INSTANTIATE_TEST_SUITE_P(cases, enter_key_test, testing::ValuesIn(kEnterCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The scheduler counts a message's wait while the dialog is open; OK must not put back the
// count the message had when the dialog opened.
TEST(edit_dlg_test, ok_keeps_the_wait_counted_while_the_dialog_was_open) {
    editor e(stored_message());
    e.type(edit_id::name, "Renamed");
    e.p.messages.items[1].wait_count = 40;
    e.click(edit_id::ok);
    EXPECT_EQ(e.stored().wait_count, 40);
    EXPECT_EQ(e.stored().name_text(), "Renamed");
}

// The name edit: a longer stored name shows whole and may only shrink; typing is held to 27
// characters; what OK stores from an edited name is at most 27.
struct name_case {
    const char* name;
    const char* stored_name;
    int backspaces; // pressed at the end of the name before typing
    const char* typed;
    const char* shown_after;
    const char* stored_after;
};

const name_case kNameCases[] = {
    {"long_name_refuses_a_character", pack_name, 0, "X", pack_name, pack_name},
    {"long_name_shortened_by_one_may_not_grow_back", pack_name, 1, "X",
     "Seasonal offers all this wee", "Seasonal offers all this we"},
    {"long_name_shortened_to_26_takes_one_more", pack_name, 3, "XYZ", "Seasonal offers all this wX",
     "Seasonal offers all this wX"},
    {"typing_stops_at_27", "", 0, "0123456789012345678901234567890", "012345678901234567890123456",
     "012345678901234567890123456"},
};

class name_edit_test : public testing::TestWithParam<name_case> {};

TEST_P(name_edit_test, holds_typing_to_27_and_keeps_a_longer_name_whole) {
    mes_blk m = stored_message();
    m.set_name(GetParam().stored_name);
    editor e(m);
    QLineEdit* name = e.edit(edit_id::name);
    name->setFocus();
    name->end(false);
    for (int i = 0; i < GetParam().backspaces; ++i) {
        QTest::keyClick(name, Qt::Key_Backspace);
    }
    QTest::keyClicks(name, QString::fromLatin1(GetParam().typed));
    EXPECT_EQ(name->text(), QString::fromLatin1(GetParam().shown_after));
    e.click(edit_id::ok);
    EXPECT_EQ(e.stored().name_text(), GetParam().stored_after);
}

INSTANTIATE_TEST_SUITE_P(cases, name_edit_test, testing::ValuesIn(kNameCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A pasted name is cut to what fits, as typing it would be, wherever the cursor stands.
struct paste_case {
    const char* name;
    const char* stored_name;
    int cursor; // before the paste; -1: at the end
    const char* pasted;
    const char* shown_after;
};

const paste_case kPasteCases[] = {
    {"forty_into_an_empty_name", "", -1, "0123456789012345678901234567890123456789",
     "012345678901234567890123456"},
    {"after_a_short_name", "Sale", -1, "abcdefghijklmnopqrstuvwxyz0123",
     "Saleabcdefghijklmnopqrstuvw"},
    {"in_the_middle", "Sale", 2, "abcdefghijklmnopqrstuvwxyz0123", "Saabcdefghijklmnopqrstuvwle"},
    {"into_a_full_long_name", pack_name, -1, "XYZ", pack_name},
};

class name_paste_test : public testing::TestWithParam<paste_case> {};

TEST_P(name_paste_test, is_cut_to_the_limit_as_typing_is) {
    mes_blk m = stored_message();
    m.set_name(GetParam().stored_name);
    editor e(m);
    QLineEdit* name = e.edit(edit_id::name);
    name->setFocus();
    name->setCursorPosition(GetParam().cursor < 0 ? static_cast<int>(name->text().size())
                                                  : GetParam().cursor);
    QApplication::clipboard()->setText(QString::fromLatin1(GetParam().pasted));
    name->paste();
    EXPECT_EQ(name->text(), QString::fromLatin1(GetParam().shown_after));
    e.click(edit_id::ok);
    EXPECT_EQ(e.stored().name_text(), GetParam().shown_after) << "OK did not store the paste";
}

INSTANTIATE_TEST_SUITE_P(cases, name_paste_test, testing::ValuesIn(kPasteCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Names are stored as 8-bit Latin-1: "é" goes in as its one byte, and a character Latin-1 has
// no byte for is refused as it arrives rather than stored as "?".
TEST(edit_dlg_test, name_takes_latin1_and_refuses_what_latin1_cannot_hold) {
    editor e(stored_message());
    QLineEdit* name = e.edit(edit_id::name);
    name->selectAll();
    name->insert(QStringLiteral("Caf\u00e9"));
    name->insert(QStringLiteral(" \u20ac5"));
    EXPECT_EQ(name->text(), QStringLiteral("Caf\u00e9"));
    e.click(edit_id::ok);
    EXPECT_EQ(e.stored().name_text(), "Caf\xE9");
}

} // namespace
} // namespace qorlum::ui
