#include "help_section.h"
#include "loaddlg.h"
#include "player_support.h"
#include "player_tray.h"
#include "player_windows.h"
#include "ui_resources.h"
#include "ui_support.h"

#include "model/sequencer_state.h"

#include <QAction>
#include <QApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace qorlum::ui {
namespace {

using test::scheduled_message;

// A message long enough to be still speaking after the output's ring has been filled.
mes_blk long_message(const char* name, std::int16_t slot) {
    mes_blk m = scheduled_message(name, 72, slot);
    m.length = 30 * 11025;
    return m;
}

// The windows on a normal start: the frame ends minimized, as the player sits.
struct tray_windows : player_windows {
    void start() {
        player_windows::start();
        ASSERT_TRUE(test::wait_until([&] { return frame->isMinimized(); }));
        ASSERT_NE(window->tray(), nullptr);
    }
    void trigger(const char* text) {
        QAction* a = window->tray()->action(QString::fromLatin1(text));
        ASSERT_NE(a, nullptr) << text;
        a->trigger();
    }
    std::string status() { return window->tray()->status().toStdString(); }
};

// The picture the frame's panel entry shows.
bool frame_shows(const QWidget& frame, const QIcon& icon) {
    return frame.windowIcon().pixmap(16, 16).toImage() == icon.pixmap(16, 16).toImage();
}

// Offscreen there is no tray: the frame's title and icon carry the status on its panel entry.
TEST(player_tray_test, status_and_title_follow_the_programme_as_a_message_starts) {
    tray_windows w;
    w.write_state({long_message("Welcome", 0)});
    w.devices.refuse_output_open(0, true);
    w.start();
    EXPECT_FALSE(w.window->tray()->in_panel());
    // Nothing renders while the output does not open: the message waits behind the dip.
    EXPECT_EQ(w.status(), "On Hold Messages\nPlaying: nothing\nNext: Welcome, in 1 second\n"
                          "The sound output does not open; trying again every 5 seconds");
    EXPECT_TRUE(w.window->tray()->showing_trouble());
    EXPECT_TRUE(frame_shows(*w.frame, trouble_icon()));
    EXPECT_FALSE(frame_shows(*w.frame, application_icon()));
    EXPECT_EQ(w.frame->windowTitle(), "On Hold Messages");

    w.devices.refuse_output_open(0, false);
    w.session.timer(output_retry_timer);
    ASSERT_TRUE(w.session.output().is_open());
    // The device plays a buffer at a time, each followed by an idle pass; the message starts
    // after the dip of 0.8 s.
    EXPECT_TRUE(test::wait_until([&] {
        w.devices.advance(fill_samples);
        QApplication::processEvents(); // the device's notices
        w.window->idle_action();
        return w.frame->windowTitle() == "On Hold Messages - Welcome";
    }));
    EXPECT_EQ(w.status(), "On Hold Messages\nPlaying: Welcome");
    EXPECT_FALSE(w.window->tray()->showing_trouble());
    EXPECT_TRUE(frame_shows(*w.frame, application_icon()));
}

// A device that goes while it plays shows as one that does not open: the trouble icon and a
// line, both gone once it is back.
TEST(player_tray_test, a_lost_output_shows_as_trouble_until_it_is_back) {
    tray_windows w;
    w.write_state({long_message("Welcome", 0)});
    w.start();
    EXPECT_FALSE(w.window->tray()->showing_trouble());
    w.devices.vanish_output(0, true);
    w.devices.advance(fill_samples);
    EXPECT_TRUE(test::wait_until([&] {
        QApplication::processEvents(); // the device's notices
        return w.window->tray()->showing_trouble();
    }));
    EXPECT_TRUE(w.status().ends_with(
        "\nThe sound output was lost; the callers hear nothing until it is back"))
        << w.status();
    EXPECT_TRUE(frame_shows(*w.frame, trouble_icon()));

    w.devices.vanish_output(0, false);
    EXPECT_TRUE(test::wait_until([&] {
        QApplication::processEvents();
        return !w.window->tray()->showing_trouble();
    }));
    EXPECT_TRUE(frame_shows(*w.frame, application_icon()));
}

TEST(player_tray_test, the_reminder_marks_the_pack_out_of_date_until_another_pack) {
    tray_windows w;
    reminder_block r;
    r.reminder_due = w.now - 1;
    r.reminder_interval = 86400;
    set_text(r.reminder_text, "Please ask for new messages.");
    w.write_state({long_message("Welcome", 0)}, r);
    w.start();
    EXPECT_TRUE(w.window->tray()->showing_trouble()); // due already
    w.session.timer(reminder_timer);
    ASSERT_EQ(w.boxes.size(), 1u);
    w.window->idle_action();
    // The reminder moved the due time to never; the pack is still as old.
    EXPECT_TRUE(w.window->tray()->showing_trouble());
    EXPECT_TRUE(w.status().ends_with("\nThe messages are out of date"));

    w.p.reminder.reminder_due = w.now + 90 * 86400; // a new pack's reminder
    w.window->refresh_status(true);
    EXPECT_FALSE(w.window->tray()->showing_trouble());
}

TEST(player_tray_test, show_brings_the_minimized_frame_back) {
    tray_windows w;
    w.start();
    w.trigger("&Show");
    EXPECT_TRUE(test::wait_until([&] { return !w.frame->isMinimized(); }));
}

TEST(player_tray_test, load_opens_the_load_dialog) {
    tray_windows w;
    w.start();
    bool load_dialog_shown = false;
    QTimer::singleShot(0, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        load_dialog_shown = qobject_cast<loaddlg*>(dialog) != nullptr;
        if (dialog != nullptr) {
            dialog->close();
        }
    });
    w.trigger("&Load"); // returns when the dialog has closed
    EXPECT_TRUE(load_dialog_shown);
    EXPECT_TRUE(w.session.dirty());
}

TEST(player_tray_test, help_opens_the_help_at_its_contents) {
    tray_windows w;
    w.start();
    w.trigger("&Help");
    ASSERT_EQ(w.helps.size(), 1u);
    EXPECT_EQ(w.helps[0].document, w.dir.path() / "qorlum.html");
    EXPECT_EQ(w.helps[0].section, help_section::contents);
}

struct close_case {
    const char* name;
    bool answer;
    bool closes;
};

const close_case kCloseCases[] = {
    {"yes_ends_the_program", true, true},
    {"no_keeps_it_playing_minimized", false, false},
};

class tray_close_test : public testing::TestWithParam<close_case> {};

TEST_P(tray_close_test, close_asks_as_the_close_box_does) {
    tray_windows w;
    w.start();
    w.answers.push_back(GetParam().answer);
    w.trigger("&Close");
    ASSERT_EQ(w.boxes.size(), 1u);
    EXPECT_EQ(w.boxes[0].caption, "Confirm Close");
    EXPECT_EQ(w.frame->isVisible(), !GetParam().closes);
    if (!GetParam().closes) {
        EXPECT_TRUE(test::wait_until([&] { return w.frame->isMinimized(); }));
    }
}

INSTANTIATE_TEST_SUITE_P(cases, tray_close_test, testing::ValuesIn(kCloseCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace qorlum::ui
