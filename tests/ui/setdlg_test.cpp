// The settings dialog driven through its controls on a started player session over virtual
// devices: the level applied when its edit loses the focus, the programme moved to the device
// the user selects, and a device that will not open taken up by the retry timer.
#include "main_frame.h"
#include "main_window.h"
#include "main_window_resource.h"
#include "player_support.h"
#include "setdlg.h"
#include "settings_dialog_resource.h"
#include "ui_support.h"

#include "platform/software_volume.h"
#include "playback/sequencer.h"
#include "playback/wsc.h"
#include "state/state_file.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>

namespace qorlum::ui {
namespace {

constexpr std::uint32_t both_channels(std::uint32_t v) {
    return v * 65536 + v;
}

// A started session with a programme to play, and the dialog shown and active over it.
struct settings_fixture : test::player_fixture {
    settings_fixture() {
        write_state({test::scheduled_message("Welcome", 72, 0)});
        session.start();
        session.idle();
    }
    void open() {
        dialog = std::make_unique<SetDlg>(session, nullptr);
        dialog->show();
        QApplication::setActiveWindow(dialog.get());
        EXPECT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
    }
    QLineEdit* level() { return dialog->controls().control_as<QLineEdit>(settings_id::level); }
    QComboBox* device() { return dialog->controls().control_as<QComboBox>(settings_id::device); }
    QPushButton* ok() { return dialog->controls().control_as<QPushButton>(settings_id::ok); }
    // Types `text` over the edit's own, then moves the focus on as a click elsewhere would.
    void type_level(const char* text) {
        level()->setFocus();
        level()->selectAll();
        QTest::keyClick(level(), Qt::Key_Delete);
        QTest::keyClicks(level(), QString::fromLatin1(text));
        ok()->setFocus();
    }
    // The device plays `buffers` buffers, the notices arrive, an idle pass refills.
    void play(int buffers) {
        devices.advance(buffers * static_cast<std::int64_t>(fill_samples));
        QApplication::processEvents();
        session.idle();
    }

    std::unique_ptr<SetDlg> dialog;
};

struct level_case {
    const char* name;
    const char* typed;
    bool device_chosen;
    const char* shown;
    int level;
    std::uint32_t volume; // of device 0 afterwards
};

const level_case kLevelCases[] = {
    {"half", "50", true, "50", 50, both_channels(32767)},
    {"above_100", "150", true, "150", 100, both_channels(65535)},
    {"above_255", "300", true, "255", 100, both_channels(65535)},
    {"negative", "-5", true, "255", 100, both_channels(65535)},
    {"not_a_number", "abc", true, "0", 0, 0},
    {"blanks_before", " 7", true, "7", 7, both_channels(7 * 65535 / 100)},
    // With no device chosen no volume is set: device 0 keeps the level it was opened at (75).
    {"no_device", "150", false, "150", 100, both_channels(49151)},
};

class level_edit : public testing::TestWithParam<level_case> {};

TEST_P(level_edit, applies_when_the_edit_loses_the_focus) {
    const level_case& c = GetParam();
    settings_fixture f;
    if (!c.device_chosen) {
        f.session.set_output_device(-1);
    }
    f.open();
    EXPECT_EQ(f.level()->text(), "75");
    f.type_level(c.typed);
    EXPECT_EQ(f.level()->text(), c.shown);
    EXPECT_EQ(f.p.settings.on_hold_level, c.level);
    EXPECT_EQ(f.devices.output_volume(0), c.volume);
    EXPECT_TRUE(f.session.dirty());
    f.dialog.reset();
    f.open(); // opened again, the dialog shows what was stored
    EXPECT_EQ(f.level()->text(), QString::number(c.level));
}

INSTANTIATE_TEST_SUITE_P(cases, level_edit, testing::ValuesIn(kLevelCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct closing_case {
    const char* name;
    Qt::Key key;
    int result;
};

const closing_case kClosingCases[] = {
    {"enter_is_ok", Qt::Key_Return, QDialog::Accepted},
    {"escape_takes_nothing_back", Qt::Key_Escape, QDialog::Rejected},
};

class closing_key : public testing::TestWithParam<closing_case> {};

// The edit takes 3 characters; a level typed and then closed with a key is applied, since
// closing takes the focus from the edit.
TEST_P(closing_key, closes_the_dialog_with_the_typed_level_applied) {
    settings_fixture f;
    f.open();
    f.level()->setFocus();
    f.level()->selectAll();
    QTest::keyClicks(f.level(), QStringLiteral("4000"));
    EXPECT_EQ(f.level()->text(), "400");
    f.level()->selectAll();
    QTest::keyClicks(f.level(), QStringLiteral("40"));
    QTest::keyClick(f.level(), GetParam().key);
    EXPECT_FALSE(f.dialog->isVisible());
    EXPECT_EQ(f.dialog->result(), GetParam().result);
    EXPECT_EQ(f.p.settings.on_hold_level, 40);
    EXPECT_EQ(f.devices.output_volume(0), both_channels(40 * 65535 / 100));
}

INSTANTIATE_TEST_SUITE_P(cases, closing_key, testing::ValuesIn(kClosingCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(setdlg_test, lists_the_output_devices_with_the_stored_one_selected) {
    settings_fixture f;
    f.session.set_output_device(1);
    f.open();
    ASSERT_EQ(f.device()->count(), 2);
    EXPECT_EQ(f.device()->itemText(0), "Virtual Output 0");
    EXPECT_EQ(f.device()->itemText(1), "Virtual Output 1");
    EXPECT_EQ(f.device()->currentIndex(), 1);
    f.dialog.reset();
    f.session.set_output_device(-1);
    f.open();
    EXPECT_EQ(f.device()->currentIndex(), -1); // none chosen: nothing selected
    EXPECT_EQ(f.devices.output_opens(1), 1);   // the set-up's selection opened nothing
}

TEST(setdlg_test, lists_no_device_whose_id_the_state_cannot_keep) {
    test::player_fixture f;
    virtual_devices many(f.events, 130);
    player_session session(f.p, many, f.events);
    SetDlg dialog(session, nullptr);
    auto* device = dialog.controls().control_as<QComboBox>(settings_id::device);
    ASSERT_EQ(device->count(), 128); // ids 0..127: the stored index is a signed byte
    EXPECT_EQ(device->itemText(127), "Virtual Output 127");
}

TEST(setdlg_test, another_device_takes_the_programme_on_from_where_it_had_got_to) {
    settings_fixture f;
    f.play(6);
    f.open();
    f.device()->setFocus();
    QTest::keyClick(f.device(), Qt::Key_Down);
    EXPECT_EQ(f.device()->currentIndex(), 1);
    EXPECT_FALSE(f.devices.output_is_open(0));
    ASSERT_TRUE(f.devices.output_is_open(1));
    EXPECT_EQ(f.p.settings.output_device, 1);
    f.session.idle();
    f.play(3);
    // What device 0 had queued and not played is dropped: device 1 starts where the ring was.
    const std::vector<std::int16_t> first = f.devices.played_samples(0);
    const std::vector<std::int16_t> second = f.devices.played_samples(1);
    EXPECT_EQ(first.size(), 6 * fill_samples);
    ASSERT_EQ(second.size(), 3 * fill_samples);

    test::player_fixture reference;
    reference.write_state({test::scheduled_message("Welcome", 72, 0)});
    load_state(reference.p);
    playback_start(reference.p);
    std::vector<std::int16_t> programme;
    std::array<std::int16_t, fill_samples> block{};
    for (int i = 0; i < 6 + ring_buffers + 3; ++i) {
        buffer_fill(reference.p, block);
        programme.insert(programme.end(), block.begin(), block.end());
    }
    // Both devices play at the stored level, 75.
    apply_volume(reinterpret_cast<const std::uint8_t*>(programme.data()),
                 reinterpret_cast<std::uint8_t*>(programme.data()), programme.size() * 2, 16,
                 mono_volume(output_volume(75)));
    const auto at_ring = programme.begin() + (6 + ring_buffers) * fill_samples;
    EXPECT_EQ(first,
              std::vector<std::int16_t>(programme.begin(), programme.begin() + 6 * fill_samples));
    EXPECT_EQ(second, std::vector<std::int16_t>(at_ring, programme.end()));
    EXPECT_TRUE(std::any_of(second.begin(), second.end(), [](std::int16_t v) { return v != 0; }));
}

TEST(setdlg_test, selecting_the_entry_already_selected_reopens_nothing) {
    settings_fixture f;
    f.open();
    f.device()->setFocus();
    QTest::keyClick(f.device(), Qt::Key_Up); // already the first entry
    f.device()->setCurrentIndex(0);
    EXPECT_EQ(f.devices.output_opens(0), 1);
    EXPECT_EQ(f.devices.output_opens(1), 0);
    EXPECT_TRUE(f.devices.output_is_open(0));
    EXPECT_FALSE(f.session.dirty());
}

TEST(setdlg_test, a_device_that_will_not_open_is_taken_up_by_the_retry_timer) {
    settings_fixture f;
    f.devices.refuse_output_open(1, true);
    f.open();
    f.device()->setFocus();
    QTest::keyClick(f.device(), Qt::Key_Down);
    EXPECT_FALSE(f.devices.output_is_open(0));
    EXPECT_FALSE(f.devices.output_is_open(1));
    f.devices.refuse_output_open(1, false);
    // The session's 5-second retry opens it while the dialog is still open.
    EXPECT_TRUE(
        test::wait_until([&] { return f.devices.output_is_open(1); }, std::chrono::seconds(120)));
    EXPECT_FALSE(f.devices.output_is_open(0));
}

TEST(setdlg_test, the_settings_command_opens_the_dialog_and_marks_the_state) {
    test::player_fixture f;
    auto window = std::make_unique<main_window>(f.session, f.events, f.services());
    auto frame = std::make_unique<main_frame>(*window, false, f.services());
    struct unparent {
        main_window& w;
        ~unparent() { w.setParent(nullptr); } // the frame goes first and must not take it along
    } guard{*window};
    frame->setup_window();
    frame->show();
    QApplication::processEvents();
    ASSERT_FALSE(f.session.dirty());
    QString opened;
    QTimer::singleShot(0, [&] {
        if (auto* d = qobject_cast<SetDlg*>(QApplication::activeModalWidget())) {
            opened = d->windowTitle();
            d->close(); // closed without OK: nothing is taken back, and nothing was changed
        }
    });
    window->controls().control_as<QPushButton>(main_id::settings)->click();
    EXPECT_EQ(opened, "Settings");
    EXPECT_TRUE(f.session.dirty());
}

} // namespace
} // namespace qorlum::ui
