#include "edit_dialog_resource.h"
#include "edit_dlg.h"
#include "help_window.h"
#include "load_dialog_resource.h"
#include "loaddlg.h"
#include "main_frame.h"
#include "main_window.h"
#include "main_window_resource.h"
#include "player_support.h"
#include "player_windows.h"
#include "ui_support.h"

#include "library/install_lock.h"
#include "library/raw_file.h"
#include "pack/pack_writer.h"
#include "state/state_file.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

namespace qorlum::ui {
namespace {

using test::scheduled_message;

struct rate_display_case {
    const char* name;
    std::uint8_t importance;
    std::int32_t expiry_from_now; // 0: never expires
    int marked;
};

const rate_display_case kRateDisplayCases[] = {
    {"importance_85_normal", 85, 0, main_id::rate_normal},
    {"importance_86_high", 86, 0, main_id::rate_high},
    {"importance_72_normal", 72, 0, main_id::rate_normal},
    {"importance_72_expiring_in_10_days_high", 72, 10 * 86400, main_id::rate_high},
};

class rate_display_test : public testing::TestWithParam<rate_display_case> {};

TEST_P(rate_display_test, selected_message_shows_the_rate_of_its_weight) {
    player_windows w;
    mes_blk first = scheduled_message("Opening hours", 20, 0);
    first.override = forced_inactive;
    mes_blk m = scheduled_message("Special offer", GetParam().importance, 1);
    if (GetParam().expiry_from_now != 0) {
        m.expiry = w.now + GetParam().expiry_from_now;
    }
    w.write_state({first, m});
    w.start();
    ASSERT_EQ(w.list()->count(), 2);
    EXPECT_EQ(w.list()->currentRow(), 0);
    EXPECT_EQ(w.marked_rate(), main_id::rate_inactive);
    w.list()->setCurrentRow(1);
    EXPECT_EQ(w.marked_rate(), GetParam().marked);
    EXPECT_FALSE(w.session.dirty()); // a selection changes nothing stored
}

INSTANTIATE_TEST_SUITE_P(cases, rate_display_test, testing::ValuesIn(kRateDisplayCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(main_window_test, list_holds_only_messages_with_audio_in_table_order) {
    player_windows w;
    w.write_state({scheduled_message("One", 72, 0), scheduled_message("Silent", 72, -1),
                   scheduled_message("Three", 72, 2)});
    w.start();
    ASSERT_EQ(w.list()->count(), 2);
    EXPECT_EQ(w.list()->item(0)->text(), "One");
    EXPECT_EQ(w.list()->item(1)->text(), "Three");
    w.list()->setCurrentRow(1);
    QTest::mouseClick(w.button(main_id::rate_inactive), Qt::LeftButton);
    EXPECT_EQ(w.entry(2).override, forced_inactive);
    EXPECT_EQ(w.entry(0).override, follow_schedule);
}

TEST(main_window_test, rate_buttons_change_the_selected_message_click_by_click) {
    player_windows w;
    w.write_state({scheduled_message("Welcome", 72, 0)});
    w.start();
    struct click {
        int id;
        std::uint8_t override_after;
        std::uint8_t importance_after;
        int marked;
    };
    const click clicks[] = {
        {main_id::rate_high, follow_schedule, 95, main_id::rate_high},
        {main_id::rate_normal, follow_schedule, 75, main_id::rate_normal},
        {main_id::rate_inactive, forced_inactive, 75, main_id::rate_inactive},
        {main_id::rate_inactive, follow_schedule, 75, main_id::rate_normal},
    };
    for (const click& c : clicks) {
        SCOPED_TRACE(c.id);
        QTest::mouseClick(w.button(c.id), Qt::LeftButton);
        EXPECT_EQ(w.entry(0).override, c.override_after);
        EXPECT_EQ(w.entry(0).importance, c.importance_after);
        EXPECT_EQ(w.marked_rate(), c.marked);
        EXPECT_TRUE(w.session.dirty());
        // The idle step saves the change and clears the mark.
        w.window->idle_action();
        EXPECT_FALSE(w.session.dirty());
        program reread(w.dir.path(), [&] { return w.now; });
        load_state(reread);
        EXPECT_EQ(reread.messages.items[0].importance, c.importance_after);
    }
}

TEST(main_window_test, empty_list_disables_rating_and_edit_and_ignores_them) {
    player_windows w;
    w.start();
    EXPECT_EQ(w.list()->count(), 0);
    EXPECT_EQ(w.list()->currentRow(), -1);
    for (int id :
         {main_id::rate_inactive, main_id::rate_normal, main_id::rate_high, main_id::edit}) {
        EXPECT_FALSE(w.button(id)->isEnabled()) << id;
    }
    EXPECT_TRUE(w.button(main_id::load)->isEnabled());
    EXPECT_EQ(w.marked_rate(), 0);
    w.window->edit_command();
    QTest::mouseDClick(w.list()->viewport(), Qt::LeftButton);
    EXPECT_FALSE(w.session.dirty());
    EXPECT_EQ(w.list()->count(), 0);
    // A rate command with no selection changes no entry but still marks the state.
    w.window->rate_high_command();
    EXPECT_TRUE(w.session.dirty());
}

TEST(main_window_test, exit_and_escape_minimize_and_never_end_the_program) {
    player_windows w(true);
    w.start();
    bool quit = false;
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, [&] { quit = true; });
    ASSERT_FALSE(w.frame->isMinimized());
    QTest::mouseClick(w.button(main_id::exit), Qt::LeftButton);
    EXPECT_TRUE(test::wait_until([&] { return w.frame->isMinimized(); }));
    w.frame->showNormal();
    EXPECT_TRUE(test::wait_until([&] { return !w.frame->isMinimized(); }));
    QTest::keyClick(w.window.get(), Qt::Key_Escape);
    EXPECT_TRUE(test::wait_until([&] { return w.frame->isMinimized(); }));
    EXPECT_TRUE(w.frame->isVisible());
    EXPECT_TRUE(w.window->isVisible());
    EXPECT_FALSE(quit);
    EXPECT_TRUE(w.boxes.empty());
}

// Enter presses the focused button; on the list, with no default button, it does nothing.
TEST(main_window_test, enter_presses_the_focused_button_and_nothing_on_the_list) {
    player_windows w(true);
    w.write_state({scheduled_message("Welcome", 90, 0)});
    w.start();
    w.list()->setFocus();
    QTest::keyClick(w.list(), Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_FALSE(w.frame->isMinimized());
    w.button(main_id::exit)->setFocus();
    QTest::keyClick(w.button(main_id::exit), Qt::Key_Return);
    EXPECT_TRUE(test::wait_until([&] { return w.frame->isMinimized(); }));
    EXPECT_TRUE(w.boxes.empty());
}

TEST(main_window_test, normal_start_ends_minimized_and_a_close_answered_no_minimizes_again) {
    player_windows w(false);
    w.start();
    EXPECT_TRUE(test::wait_until([&] { return w.frame->isMinimized(); }));
    EXPECT_TRUE(w.frame->isVisible());
    EXPECT_TRUE(w.boxes.empty()); // the posted close request only minimized
    EXPECT_TRUE(w.helps.empty());

    w.frame->showNormal();
    EXPECT_TRUE(test::wait_until([&] { return !w.frame->isMinimized(); }));
    w.answers = {false};
    EXPECT_FALSE(w.frame->close());
    ASSERT_EQ(w.boxes.size(), 1u);
    EXPECT_EQ(w.boxes[0].caption, "Confirm Close");
    EXPECT_EQ(w.boxes[0].text, "Are you sure you want to close your Qor Lumora?");
    EXPECT_TRUE(test::wait_until([&] { return w.frame->isMinimized(); }));
    EXPECT_TRUE(w.frame->isVisible());

    w.answers = {true};
    EXPECT_TRUE(w.frame->close());
}

TEST(main_window_test, first_run_stays_open_and_opens_help_without_a_pack) {
    player_windows w(true);
    w.start();
    ASSERT_EQ(w.helps.size(), 1u);
    EXPECT_EQ(w.helps[0].document, w.dir.path() / "qorlum.html");
    EXPECT_EQ(w.helps[0].section, help_section::contents);
    ASSERT_NE(w.help.window(), nullptr);
    EXPECT_TRUE(w.help.window()->isVisible());
    QApplication::processEvents();
    EXPECT_FALSE(w.frame->isMinimized());
    EXPECT_TRUE(w.frame->close_confirm());
    QTest::mouseClick(w.button(main_id::help), Qt::LeftButton);
    EXPECT_EQ(w.helps.size(), 2u);
}

TEST(main_window_test, help_opens_the_help_window_at_the_contents_and_raises_it_again) {
    player_windows w(false);
    w.start();
    QTest::mouseClick(w.button(main_id::help), Qt::LeftButton);
    help_window* shown = w.help.window();
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->isVisible());
    EXPECT_EQ(shown->browser()->source(),
              QUrl::fromLocalFile(QString::fromStdString((w.dir.path() / "qorlum.html").string()))
                  .resolved(QUrl(QStringLiteral("#contents"))));
    EXPECT_TRUE(w.documents.empty()); // no web browser is needed
    EXPECT_TRUE(w.boxes.empty());

    shown->showMinimized();
    QApplication::processEvents();
    QTest::mouseClick(w.button(main_id::help), Qt::LeftButton);
    EXPECT_EQ(w.help.window(), shown);
    EXPECT_FALSE(shown->isMinimized());
    EXPECT_TRUE(w.window->isVisible()); // the player itself is not in the help's way
}

TEST(main_window_test, first_run_imports_the_initial_pack_through_the_load_dialog) {
    player_windows w(true);
    test::write_pack(w.dir.path(), 2, 4000);
    w.p.load_source.source_kind = source_disk; // the user's choice, kept for later loads
    w.start(); // the dialog runs modally inside the set-up and closes itself
    EXPECT_EQ(w.p.load_source.source_kind, source_disk);
    ASSERT_EQ(w.list()->count(), 2);
    EXPECT_EQ(w.list()->item(0)->text(), "Pack message 1");
    EXPECT_EQ(w.window->controls().control_as<QLabel>(main_id::status_line_1)->text(),
              "Lumora Studio");
    EXPECT_EQ(w.window->controls().control_as<QLabel>(main_id::status_line_2)->text(),
              "call 555 0100");
    EXPECT_TRUE(w.session.dirty());
    EXPECT_FALSE(std::filesystem::exists(w.dir.path() / "audpck.qor"));
    EXPECT_EQ(w.helps.size(), 1u); // and the help opens
    w.window->idle_action();
    program reread(w.dir.path(), [&] { return w.now; });
    EXPECT_EQ(load_state(reread), state_origin::file);
    EXPECT_EQ(reread.messages.count, 2);
    EXPECT_EQ(reread.load_source.source_kind, source_disk);
}

// Every file of a directory, by name, with its bytes.
std::map<std::string, std::vector<std::uint8_t>> files_of(const std::filesystem::path& dir) {
    std::map<std::string, std::vector<std::uint8_t>> files;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        if (e.is_regular_file()) {
            raw_file f = raw_file::open_read(e.path());
            std::vector<std::uint8_t> bytes(static_cast<std::size_t>(e.file_size()));
            bytes.resize(f.read(bytes));
            files[e.path().filename().string()] = std::move(bytes);
        }
    }
    return files;
}

struct damaged_pack_case {
    const char* name;
    void (*damage)(std::vector<std::uint8_t>& pack);
};

const damaged_pack_case kDamagedPackCases[] = {
    {"truncated", [](std::vector<std::uint8_t>& pack) { pack.resize(300); }},
    {"one_bit_flipped", [](std::vector<std::uint8_t>& pack) { pack[pack.size() - 500] ^= 0x04; }},
    {"empty", [](std::vector<std::uint8_t>& pack) { pack.clear(); }},
};

class first_run_damaged_pack_test : public testing::TestWithParam<damaged_pack_case> {};

// A first run whose initial pack arrived damaged says why in a box and keeps the programme the
// installation had, its audio, its state file and the pack file, byte for byte.
TEST_P(first_run_damaged_pack_test, says_why_and_keeps_the_old_programme) {
    player_windows w(true);
    w.write_state({scheduled_message("Old welcome", 72, 0)});
    const test::sample_pack pack = test::make_sample_pack(2, 4000);
    std::vector<std::uint8_t> bytes = build_pack(pack.parts, pack.sounds).value();
    GetParam().damage(bytes);
    {
        raw_file f = raw_file::create(w.dir.path() / "audpck.qor");
        ASSERT_TRUE(f && f.write_all(bytes));
    }
    const auto before = files_of(w.dir.path());
    // The dialog waits for a pack it can load; the user gives up once the box has been seen.
    idle_hook_handle hook = w.events.add_idle_hook([&] {
        if (!w.boxes.empty()) {
            if (auto* dialog = qobject_cast<loaddlg*>(QApplication::activeModalWidget())) {
                dialog->reject();
            }
        }
        return false;
    });
    QTimer guard;
    QObject::connect(&guard, &QTimer::timeout, [] {
        if (auto* dialog = QApplication::activeModalWidget()) {
            dialog->close();
        }
    });
    guard.start(60000);
    w.start();
    hook.reset();

    ASSERT_EQ(w.boxes.size(), 1u);
    EXPECT_EQ(w.boxes[0].caption, "Load Messages or Music");
    ASSERT_EQ(w.list()->count(), 1);
    EXPECT_EQ(w.list()->item(0)->text(), "Old welcome");
    w.window->idle_action();
    // The running player's lock and the device it remembers beside the state are its own.
    auto after = files_of(w.dir.path());
    auto expected = before;
    for (const char* own : {"qorlum.lock", "qorlum.devices"}) {
        after.erase(own);
        expected.erase(own);
    }
    EXPECT_EQ(after, expected);
}

INSTANTIATE_TEST_SUITE_P(cases, first_run_damaged_pack_test, testing::ValuesIn(kDamagedPackCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A state file that cannot be loaded is said once, in a box, and kept aside; the backup plays.
TEST(main_window_test, a_damaged_state_file_is_said_and_the_backup_plays) {
    player_windows w;
    w.write_state({scheduled_message("Kept", 72, 0)});
    w.write_state({scheduled_message("Kept", 72, 0)}); // the first becomes the backup
    {
        raw_file f = raw_file::create(w.dir.path() / "qorlum.dat");
        ASSERT_TRUE(f && f.write_all(std::vector<std::uint8_t>(100, 0xEE)));
    }
    w.start();
    ASSERT_EQ(w.boxes.size(), 1u);
    EXPECT_EQ(w.boxes[0].caption, "On Hold Messages");
    EXPECT_TRUE(w.boxes[0].text.contains("qorlum.dat.damaged")) << w.boxes[0].text.toStdString();
    ASSERT_EQ(w.list()->count(), 1);
    EXPECT_EQ(w.list()->item(0)->text(), "Kept");
    EXPECT_TRUE(std::filesystem::exists(w.dir.path() / "qorlum.dat.damaged"));
}

// A window started while another writer holds the installation plays nothing and says why as
// a command would: the error table's text, then who holds it.
TEST(main_window_test, a_held_installation_is_said_as_a_command_says_it) {
    player_windows w;
    auto held = install_lock::acquire(w.dir.path());
    ASSERT_TRUE(std::holds_alternative<install_lock>(held));
    w.start();
    ASSERT_EQ(w.boxes.size(), 1u);
    EXPECT_EQ(w.boxes[0].caption, "On Hold Messages");
    EXPECT_TRUE(w.boxes[0].text.startsWith("cannot lock the installation: "))
        << w.boxes[0].text.toStdString();
    EXPECT_TRUE(w.boxes[0].text.contains(QString::fromStdString(w.dir.path().string())))
        << w.boxes[0].text.toStdString();
}

// How the editor is opened and how it is left.
struct edit_command_case {
    const char* name;
    bool double_click; // on the row, rather than the Edit button with the row selected
    bool ok;           // OK after renaming; otherwise Escape after renaming
};

const edit_command_case kEditCommandCases[] = {
    {"edit_button_then_ok", false, true},
    {"double_click_then_ok", true, true},
    {"edit_button_then_escape", false, false},
    {"double_click_then_escape", true, false},
};

class edit_command_test : public testing::TestWithParam<edit_command_case> {};

// The editor opens on the selected row's message (row 1 is table entry 2: entry 1 has no audio
// and no row), playback goes on while it is open, and OK shows the new name in the same row,
// still selected; leaving it any other way changes nothing.
TEST_P(edit_command_test, opens_the_editor_on_the_selected_message) {
    player_windows w;
    w.write_state({scheduled_message("One", 72, 0), scheduled_message("Silent", 72, -1),
                   scheduled_message("Three", 72, 2)});
    w.start();
    w.list()->setCurrentRow(GetParam().double_click ? 0 : 1);
    const mes_blk before = w.entry(2);
    const std::size_t played_before = w.devices.played(0).size();

    int passes_open = 0;
    QString shown_name;
    idle_hook_handle hook = w.events.add_idle_hook([&] {
        auto* dialog = qobject_cast<edit_dlg*>(QApplication::activeModalWidget());
        if (dialog == nullptr || passes_open < 0) {
            return false;
        }
        // Each pass lets the device play half a buffer: the ring runs dry unless the main
        // window's idle step keeps refilling it while the editor is open.
        w.devices.advance(fill_samples / 2);
        if (++passes_open < 100) {
            return true;
        }
        passes_open = -passes_open;
        auto* name = dialog->controls().control_as<QLineEdit>(edit_id::name);
        shown_name = name->text();
        name->selectAll();
        QTest::keyClicks(name, QStringLiteral("Renamed"));
        if (GetParam().ok) {
            dialog->controls().control_as<QPushButton>(edit_id::ok)->click();
        } else {
            QTest::keyClick(name, Qt::Key_Escape);
        }
        return false;
    });
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] {
        if (auto* dialog = QApplication::activeModalWidget()) {
            dialog->close();
        }
    });
    guard.start(120000);
    if (GetParam().double_click) {
        // A double click is a click, then a press that the system reports as the double click.
        const QPoint row = w.list()->visualItemRect(w.list()->item(1)).center();
        QTest::mouseClick(w.list()->viewport(), Qt::LeftButton, Qt::NoModifier, row);
        QTest::mouseDClick(w.list()->viewport(), Qt::LeftButton, Qt::NoModifier, row);
    } else {
        w.button(main_id::edit)->click(); // returns when the editor has closed
    }
    hook.reset();

    EXPECT_EQ(shown_name, "Three");
    EXPECT_LE(passes_open, -100);
    EXPECT_EQ(w.devices.starved(0), 0);
    EXPECT_GT(w.devices.played(0).size(), played_before + 40 * fill_samples);
    ASSERT_EQ(w.list()->count(), 2);
    EXPECT_EQ(w.list()->item(0)->text(), "One");
    EXPECT_EQ(w.list()->currentRow(), 1);
    EXPECT_EQ(w.entry(0).name_text(), "One");
    if (GetParam().ok) {
        EXPECT_EQ(w.list()->item(1)->text(), "Renamed");
        EXPECT_EQ(w.entry(2).name_text(), "Renamed");
        EXPECT_TRUE(w.session.dirty());
        w.window->idle_action();
        program reread(w.dir.path(), [&] { return w.now; });
        load_state(reread);
        EXPECT_EQ(reread.messages.items[2].name_text(), "Renamed");
    } else {
        EXPECT_EQ(w.list()->item(1)->text(), "Three");
        // The scheduler may have counted the message's wait meanwhile; nothing else changes.
        mes_blk unchanged = before;
        unchanged.wait_count = w.entry(2).wait_count;
        EXPECT_TRUE(w.entry(2) == unchanged);
        EXPECT_FALSE(w.session.dirty());
    }
}

INSTANTIATE_TEST_SUITE_P(cases, edit_command_test, testing::ValuesIn(kEditCommandCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct reminder_case {
    const char* name;
    std::int32_t interval;
    std::int32_t second_check_after; // seconds after the check that showed the box
    bool shown_again;
};

const reminder_case kReminderCases[] = {
    {"a_day_fires_once", 86400, 86400 + 1, false},
    {"a_day_fires_once_even_years_later", 86400, 400 * 86400, false},
    {"longer_than_a_day_not_yet_due", 86401, 86401, false},
    {"longer_than_a_day_fires_again", 86401, 86402, true},
    // now + interval past the 32-bit range is never, not a time long past.
    {"interval_past_the_end_of_time_fires_once", 2147483647, 400 * 86400, false},
};

class reminder_test : public testing::TestWithParam<reminder_case> {};

TEST_P(reminder_test, reminder_box_comes_back_after_its_interval) {
    player_windows w;
    reminder_block r;
    r.reminder_due = w.now - 1; // due in the past: the first check shows it
    r.reminder_interval = GetParam().interval;
    set_text(r.reminder_text, "Please ask for new messages.");
    w.write_state({}, r);
    w.start();
    w.session.timer(reminder_timer);
    ASSERT_EQ(w.boxes.size(), 1u);
    EXPECT_EQ(w.boxes[0].caption, "Messages Out of Date");
    EXPECT_EQ(w.boxes[0].text, "Please ask for new messages.");
    EXPECT_TRUE(w.session.dirty());
    w.window->idle_action(); // saves the new due time

    const std::int32_t shown_at = w.now;
    w.now = shown_at + GetParam().second_check_after;
    w.window->idle_action(); // the idle refill reads the clock
    w.session.timer(reminder_timer);
    EXPECT_EQ(w.boxes.size(), GetParam().shown_again ? 2u : 1u);
}

INSTANTIATE_TEST_SUITE_P(cases, reminder_test, testing::ValuesIn(kReminderCases),
                         [](const auto& info) { return std::string(info.param.name); });

// While a pack sent over the control socket is being imported, Load says so and opens no
// dialog: two imports on one run would interleave their steps.
TEST(main_window_test, load_waits_for_an_import_sent_to_the_player) {
    player_windows w;
    w.write_state({scheduled_message("Welcome", 72, 0)});
    w.start();
    w.p.import.holder = import_holder::request;
    QTimer guard;
    QObject::connect(&guard, &QTimer::timeout, [] {
        if (auto* dialog = QApplication::activeModalWidget()) {
            dialog->close();
        }
    });
    guard.start(60000);
    w.button(main_id::load)->click();
    ASSERT_EQ(w.boxes.size(), 1u);
    EXPECT_EQ(w.boxes[0].caption, "Load Messages or Music");
    EXPECT_EQ(w.p.import.holder, import_holder::request);
    w.p.import.holder = import_holder::none;
}

// A long load through the Load button: the idle passes go on feeding the output between the
// import's steps, and a click reaches the dialog while it is still loading.
TEST(main_window_test, playback_and_clicks_go_on_while_a_large_pack_loads) {
    player_windows w;
    w.write_state({scheduled_message("Welcome", 72, 0)});
    w.start();
    test::write_pack(w.dir.path(), 4, 1'000'000);
    w.p.load_source.source_kind = source_pack_file;

    int passes_loading = 0;
    bool clicked_while_loading = false;
    idle_hook_handle hook = w.events.add_idle_hook([&] {
        // Each pass lets the device play half a buffer, so the ring runs dry unless the main
        // window's idle step keeps refilling it while the dialog is open.
        w.devices.advance(fill_samples / 2);
        auto* dialog = qobject_cast<loaddlg*>(QApplication::activeModalWidget());
        // Counted from when the pack has been checked whole and its sounds are loading.
        if (dialog == nullptr || dialog->state() != load_running || w.p.import.check ||
            clicked_while_loading) {
            return false;
        }
        if (++passes_loading == 300) {
            auto* cancel = dialog->controls().control_as<QPushButton>(load_id::cancel);
            const QPointF at = QRectF(cancel->rect()).center();
            QCoreApplication::postEvent(
                cancel, new QMouseEvent(QEvent::MouseButtonPress, at, cancel->mapToGlobal(at),
                                        Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
            QCoreApplication::postEvent(
                cancel, new QMouseEvent(QEvent::MouseButtonRelease, at, cancel->mapToGlobal(at),
                                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
            clicked_while_loading = true;
        }
        return false;
    });
    QTimer guard;
    QObject::connect(&guard, &QTimer::timeout, [] {
        if (auto* dialog = QApplication::activeModalWidget()) {
            dialog->close();
        }
    });
    guard.start(120000);
    w.button(main_id::load)->click(); // returns when the dialog has closed
    hook.reset();

    EXPECT_TRUE(clicked_while_loading);
    EXPECT_EQ(w.devices.starved(0), 0);
    EXPECT_GT(w.devices.played(0).size(), 300u * fill_samples);
    // The click ended the load before its last sound: what completed stays, the rest has no
    // audio and no row.
    ASSERT_EQ(w.p.messages.count, 4);
    int with_audio = 0;
    for (const mes_blk& m : w.p.messages.entries()) {
        with_audio += m.slot >= 0 ? 1 : 0;
    }
    EXPECT_LT(with_audio, 4);
    EXPECT_EQ(w.list()->count(), with_audio);
    EXPECT_FALSE(w.p.import.input.is_open() || w.p.import.output.is_open());
    EXPECT_TRUE(w.session.dirty());
}

TEST(main_window_test, output_retry_opens_the_device_once_it_is_free) {
    player_windows w;
    w.devices.refuse_output_open(0, true);
    w.start();
    EXPECT_FALSE(w.session.output().is_open());
    w.session.timer(output_retry_timer);
    EXPECT_FALSE(w.session.output().is_open());
    w.devices.refuse_output_open(0, false);
    w.session.timer(output_retry_timer);
    EXPECT_TRUE(w.session.output().is_open());
    EXPECT_EQ(w.devices.output_opens(0), 1);
    EXPECT_TRUE(w.boxes.empty()); // nothing is shown either way
}

TEST(main_window_test, default_reminder_never_fires) {
    player_windows w;
    w.start();
    w.now = 2'000'000'000;
    w.window->idle_action();
    w.session.timer(reminder_timer);
    EXPECT_TRUE(w.boxes.empty());
    EXPECT_FALSE(w.session.dirty());
}

} // namespace
} // namespace qorlum::ui
