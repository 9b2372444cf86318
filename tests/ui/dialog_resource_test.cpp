/*
 * Checks that a dialog table becomes working widgets: the tests hand a table and a host widget to
 * build_dialog and look the results up by id in the dialog_controls it returns. Some tables are
 * the program's own, and others are small ones declared here to isolate one feature. Tests that
 * send keys to the window or click with the mouse use shown_dialog, which shows and activates the
 * host first, while the rest leave the host hidden. Faulty tables and lookups are run in death
 * tests, because they end the process.
 */
#include "dialog_resource.h"
#include "install_progress_resource.h"
#include "load_dialog_resource.h"
#include "main_window_resource.h"
#include "record_dialog_resource.h"
#include "recproc_dialog_resource.h"
#include "ui_support.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

namespace qorlum::ui {
namespace {

struct placement_case {
    // Becomes the suffix of the test's name, so it must be unique within the array and hold only
    // letters, digits and underscores, as GoogleTest requires.
    const char* name;
    const dialog_resource& (*resource)();
    // Has to be an id that occurs in the table above, since the test compares only the entry that
    // carries it.
    int id;
};

const placement_case kPlacementCases[] = {
    {"main_list", main_window_resource, main_id::message_list},
    {"main_exit", main_window_resource, main_id::exit},
    {"main_high", main_window_resource, main_id::rate_high},
    {"main_status_2", main_window_resource, main_id::status_line_2},
    {"load_note", load_dialog_resource, load_id::note},
    {"load_directory", load_dialog_resource, load_id::directory},
    {"load_cancel", load_dialog_resource, load_id::cancel},
    {"record_meter", record_dialog_resource, record_id::meter},
    {"record_output", record_dialog_resource, record_id::output_device},
    {"recproc_status", recproc_dialog_resource, recproc_id::status},
    {"progress_text", install_progress_resource, progress_id::text},
    {"progress_icon", install_progress_resource, progress_id::icon},
};

class placement_test : public testing::TestWithParam<placement_case> {};

// Every control sits where its dialog units put it, scaled from the dialog's font.
TEST_P(placement_test, control_is_placed_in_dialog_units_of_the_font) {
    const dialog_resource& resource = GetParam().resource();
    QWidget host;
    dialog_controls built = build_dialog(host, resource);
    // The expected pixels come from the same font the table asks for, so the test holds whatever
    // size that font has on the machine.
    const dialog_units u = dialog_units::of(dialog_font(resource));
    ASSERT_GT(u.char_width, 0);
    ASSERT_GT(u.char_height, 0);
    // A horizontal unit is a quarter of the character width and a vertical one an eighth of its
    // height. Adding half the divisor rounds to the nearest pixel: with a width of 7, 10 units
    // give (70 + 2) / 4 = 18 for 17.5, and with a height of 13 they give (130 + 4) / 8 = 16 for
    // 16.25.
    EXPECT_EQ(host.size(),
              QSize((resource.w * u.char_width + 2) / 4, (resource.h * u.char_height + 4) / 8));
    // The expected place is read from the table entry itself, so moving a control in its table
    // needs no change here.
    for (const control_resource& c : resource.controls) {
        if (c.id != GetParam().id) {
            continue;
        }
        QWidget* w = built.control(c.id);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->pos(), QPoint((c.x * u.char_width + 2) / 4, (c.y * u.char_height + 4) / 8));
        EXPECT_EQ(w->width(), (c.w * u.char_width + 2) / 4);
    }
}

INSTANTIATE_TEST_SUITE_P(cases, placement_test, testing::ValuesIn(kPlacementCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(dialog_resource_test, controls_are_reachable_by_id_with_their_kind_and_state) {
    QWidget host;
    dialog_controls built = build_dialog(host, load_dialog_resource());
    ASSERT_NE(built.control_as<QPushButton>(load_id::load_now), nullptr);
    // QPushButton::text() would include the ampersand of a mnemonic, so this caption has none.
    EXPECT_EQ(built.control_as<QPushButton>(load_id::load_now)->text(), "Load Now");
    ASSERT_NE(built.control_as<QComboBox>(load_id::drive), nullptr);
    ASSERT_NE(built.control_as<QLineEdit>(load_id::directory), nullptr);
    EXPECT_FALSE(built.control(load_id::directory)->isEnabled());
    // control() answers null for an id the table lacks, whereas control_as() stops the program, as
    // the missing_id case below shows.
    EXPECT_EQ(built.control(no_id), nullptr);
    EXPECT_EQ(built.control(999), nullptr);
    EXPECT_EQ(host.windowTitle(), "Load Messages or Music");
}

TEST(dialog_resource_test, glyph_buttons_carry_a_16_pixel_picture) {
    QWidget host;
    dialog_controls built = build_dialog(host, main_window_resource());
    for (int id : {main_id::load, main_id::edit, main_id::record, main_id::settings, main_id::help,
                   main_id::exit}) {
        auto* button = built.control_as<QPushButton>(id);
        ASSERT_NE(button, nullptr) << id;
        // The pixmap is null when the icon holds no picture. The icon size is compared separately
        // because a button otherwise takes it from the style.
        EXPECT_FALSE(button->icon().pixmap(16, 16).isNull()) << id;
        EXPECT_EQ(button->iconSize(), QSize(16, 16)) << id;
    }
}

// A window of its own, shown and active, so that mnemonics reach it.
struct shown_dialog {
    explicit shown_dialog(const dialog_resource& resource)
        : host(std::make_unique<QWidget>()), built(build_dialog(*host, resource)) {
        host->show();
        QApplication::setActiveWindow(host.get());
        // Activation can arrive through the event loop, so the constructor waits for it. An ASSERT
        // cannot be used in a constructor, so a failure is recorded and the test carries on.
        EXPECT_TRUE(QTest::qWaitForWindowActive(host.get()));
    }
    // Must stay declared before built: members are initialised in this order, and build_dialog
    // needs the widget to exist.
    std::unique_ptr<QWidget> host;
    dialog_controls built;
};

TEST(dialog_resource_test, button_mnemonic_clicks_the_button) {
    shown_dialog d(main_window_resource());
    // The spies are made before the keys are sent, since a spy records only what is emitted after
    // its construction.
    QSignalSpy load(d.built.control_as<QPushButton>(main_id::load), &QPushButton::clicked);
    QSignalSpy exit(d.built.control_as<QPushButton>(main_id::exit), &QPushButton::clicked);
    QTest::keyClick(d.host.get(), Qt::Key_L, Qt::AltModifier);
    QTest::keyClick(d.host.get(), Qt::Key_X, Qt::AltModifier);
    // A mnemonic clicks the way a mouse does, with the button shown pressed for a moment.
    EXPECT_TRUE(test::wait_until([&] { return load.size() == 1 && exit.size() == 1; }));
}

TEST(dialog_resource_test, group_box_mnemonic_focuses_the_control_it_frames) {
    shown_dialog d(main_window_resource());
    // Focus starts on another control, so that finding it on the list afterwards can only be the
    // work of Alt+M.
    d.built.control(main_id::exit)->setFocus();
    QTest::keyClick(d.host.get(), Qt::Key_M, Qt::AltModifier);
    EXPECT_TRUE(d.built.control(main_id::message_list)->hasFocus());
}

// An ordinary QRadioButton would mark itself on a click and clear its sibling. Here a click only
// emits the signal, and the mark stays where setChecked put it.
TEST(dialog_resource_test, plain_radio_button_keeps_its_mark_when_clicked) {
    shown_dialog d(main_window_resource());
    auto* normal = d.built.control_as<QRadioButton>(main_id::rate_normal);
    auto* high = d.built.control_as<QRadioButton>(main_id::rate_high);
    normal->setChecked(true);
    QSignalSpy clicked(high, &QRadioButton::clicked);
    QTest::mouseClick(high, Qt::LeftButton);
    EXPECT_EQ(clicked.size(), 1);
    EXPECT_FALSE(high->isChecked());
    EXPECT_TRUE(normal->isChecked());
}

// The controls the later dialogs are made of, in one table.
namespace kit_id {
inline constexpr int monday = 162;
inline constexpr int name = 101;
inline constexpr int level = 103;
inline constexpr int notice = 106;
inline constexpr int meter = 175;
} // namespace kit_id

// The maker parents the widget to the dialog, which thereby owns it, and leaves placing it to
// build_dialog. The minimum of -40 differs from QProgressBar's default of 0, which lets the test
// recognise this very widget.
QWidget* make_meter(QWidget& dialog) {
    auto* meter = new QProgressBar(&dialog);
    meter->setRange(-40, 20);
    return meter;
}

using k = control_kind;

// The 27 that ends the name row is its limit on typed characters. The level row leaves that field
// at its default, which sets no limit that 40 characters would reach.
const control_resource kit_controls[] = {
    {k::check_box, kit_id::monday, "Mon", 8, 84, 28, 10},
    {k::edit, kit_id::name, "", 72, 9, 160, 13, nullptr, false, 27},
    {k::edit, kit_id::level, "", 84, 30, 44, 12},
    {k::centred_text, kit_id::notice, "Please wait", 4, 48, 232, 13},
    {k::custom, kit_id::meter, "", 84, 82, 76, 6, nullptr, false, 0, make_meter},
};
const dialog_resource kit_resource{"Kit", "MS Sans Serif", 8, 240, 100, kit_controls};

TEST(dialog_resource_test, check_box_is_ticked_and_cleared_by_clicks) {
    shown_dialog d(kit_resource);
    auto* monday = d.built.control_as<QCheckBox>(kit_id::monday);
    EXPECT_EQ(monday->text(), "Mon");
    EXPECT_FALSE(monday->isChecked());
    QTest::mouseClick(monday, Qt::LeftButton);
    EXPECT_TRUE(monday->isChecked());
    QTest::mouseClick(monday, Qt::LeftButton);
    EXPECT_FALSE(monday->isChecked());
}

struct limit_case {
    const char* name;
    int id;
    // Length of the text left after 40 typed characters, so 40 means that nothing was refused.
    int kept;
};

const limit_case kLimitCases[] = {
    {"limited_to_27", kit_id::name, 27},
    {"no_limit", kit_id::level, 40},
};

class edit_limit_test : public testing::TestWithParam<limit_case> {};

TEST_P(edit_limit_test, typing_stops_at_the_limit) {
    QWidget host;
    dialog_controls built = build_dialog(host, kit_resource);
    auto* edit = built.control_as<QLineEdit>(GetParam().id);
    // The keys go straight to the line edit, so the host need not be shown or active.
    QTest::keyClicks(edit, QString(40, QLatin1Char('n')));
    EXPECT_EQ(edit->text().size(), GetParam().kept);
}

INSTANTIATE_TEST_SUITE_P(cases, edit_limit_test, testing::ValuesIn(kLimitCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The columns of `picture` in which any pixel differs from the top-left one.
std::pair<int, int> inked_columns(const QImage& picture) {
    const QRgb ground = picture.pixel(0, 0);
    // These starting values put first above last when no pixel differs, which the caller's
    // ASSERT_LT reports as no text drawn.
    int first = picture.width();
    int last = -1;
    for (int x = 0; x < picture.width(); ++x) {
        for (int y = 0; y < picture.height(); ++y) {
            if (picture.pixel(x, y) != ground) {
                first = std::min(first, x);
                // Columns are visited from left to right, so the last assignment is the rightmost
                // inked one. One differing pixel settles a column, hence the break.
                last = x;
                break;
            }
        }
    }
    return {first, last};
}

TEST(dialog_resource_test, centred_text_is_drawn_in_the_middle_of_its_rectangle) {
    QWidget host;
    dialog_controls built = build_dialog(host, kit_resource);
    auto* notice = built.control_as<QLabel>(kit_id::notice);
    const QImage picture = notice->grab().toImage();
    const auto [first, last] = inked_columns(picture);
    ASSERT_LT(first, last) << "no text drawn";
    const int left_margin = first;
    // The last column has index width - 1: with a width of 10 and ink in columns 3 to 6, the
    // margins are 3 and 10 - 1 - 6 = 3.
    const int right_margin = picture.width() - 1 - last;
    // A wide left margin rules out text that starts at the left edge. The tolerance of 3 pixels
    // below allows for an odd remainder and for the blank space around glyphs.
    EXPECT_GT(left_margin, picture.width() / 4);
    EXPECT_LE(std::abs(left_margin - right_margin), 3) << left_margin << " " << right_margin;
}

TEST(dialog_resource_test, custom_control_is_the_makers_widget_placed_in_dialog_units) {
    QWidget host;
    dialog_controls built = build_dialog(host, kit_resource);
    auto* meter = built.control_as<QProgressBar>(kit_id::meter);
    EXPECT_EQ(meter->parentWidget(), &host);
    EXPECT_EQ(meter->minimum(), -40);
    const dialog_units u = dialog_units::of(dialog_font(kit_resource));
    // The numbers repeat the meter's row in kit_controls and have to change with it.
    EXPECT_EQ(meter->geometry(), u.rect(84, 82, 76, 6));
}

const control_resource popup_controls[] = {
    {k::centred_text, 106, "Installing. Please wait...", 16, 28, 212, 12},
};
const dialog_resource popup_resource{
    "", "Times New Roman", 8, 240, 91, popup_controls, dialog_frame::popup};

TEST(dialog_resource_test, popup_has_no_title_bar_and_a_border_of_its_own) {
    // A QDialog rather than a plain QWidget, because the test also expects the window type to
    // remain Qt::Dialog once the frame is gone.
    QDialog host;
    build_dialog(host, popup_resource);
    EXPECT_TRUE(host.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(host.windowType(), Qt::Dialog);
    EXPECT_TRUE(host.windowTitle().isEmpty());
    const QImage picture = host.grab().toImage();
    // Four pixels below the top edge lies past the border yet above the text, which starts 28
    // dialog units down, so this samples the plain background.
    const QRgb inside = picture.pixel(picture.width() / 2, 4);
    for (QPoint edge : {QPoint(0, 0), QPoint(picture.width() - 1, picture.height() / 2),
                        QPoint(picture.width() / 2, picture.height() - 1)}) {
        EXPECT_NE(picture.pixel(edge), inside) << edge.x() << "," << edge.y();
    }
}

// A table or a dialog that asks for a control it does not have is a fault of the program: it
// stops at once and names the control, rather than run on with a null widget.
const control_resource twice_controls[] = {
    {k::push_button, 101, "OK", 4, 4, 40, 14},
    {k::push_button, 101, "Cancel", 48, 4, 40, 14},
};
const dialog_resource twice_resource{"Twice", "MS Sans Serif", 8, 100, 30, twice_controls};

// Shared by the two tables below, whose last field names the default button: 103 is the edit and 2
// is no control at all, while the only push button has id 1.
const control_resource edit_default_controls[] = {
    {k::edit, 103, "", 4, 4, 40, 12},
    {k::push_button, 1, "OK", 48, 4, 40, 14},
};
const dialog_resource edit_default_resource{
    "Edit default", "MS Sans Serif", 8, 100, 30, edit_default_controls, dialog_frame::titled, 103};
const dialog_resource missing_default_resource{
    "No such default", "MS Sans Serif", 8, 100, 30, edit_default_controls, dialog_frame::titled, 2};

struct fatal_case {
    const char* name;
    void (*provoke)();
    // Matched as a regular expression against what the dying process writes to stderr, so special
    // characters in it would need escaping.
    const char* message;
};

const fatal_case kFatalCases[] = {
    {"missing_id",
     [] {
         // Each host is created inside its lambda, so that the widgets come to life in the child
         // process that is meant to die.
         QWidget host;
         build_dialog(host, load_dialog_resource()).control_as<QPushButton>(999);
     },
     "dialog control 999 does not exist"},
    {"wrong_kind",
     [] {
         QWidget host;
         build_dialog(host, load_dialog_resource()).control_as<QPushButton>(load_id::drive);
     },
     "dialog control 104 is a QComboBox, not a QPushButton"},
    {"duplicate_id",
     [] {
         QWidget host;
         build_dialog(host, twice_resource);
     },
     "dialog \"Twice\" has two controls with id 101"},
    {"default_is_no_button",
     [] {
         QWidget host;
         build_dialog(host, edit_default_resource);
     },
     "the default button 103 of dialog \"Edit default\" is not a push button"},
    {"default_is_missing",
     [] {
         QWidget host;
         build_dialog(host, missing_default_resource);
     },
     "the default button 2 of dialog \"No such default\" is not a push button"},
};

class dialog_fault_death_test : public testing::TestWithParam<fatal_case> {};

TEST_P(dialog_fault_death_test, stops_the_program_naming_the_control) {
    // The threadsafe style starts the test binary anew for the child instead of continuing from a
    // bare fork, which would carry over only the calling thread of a process where Qt may run
    // several.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(GetParam().provoke(), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(cases, dialog_fault_death_test, testing::ValuesIn(kFatalCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace qorlum::ui
