#include "dialog_resource.h"
#include "load_dialog_resource.h"
#include "main_window_resource.h"
#include "ui_support.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace qorlum::ui {
namespace {

struct placement_case {
    const char* name;
    const dialog_resource& (*resource)();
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
};

class placement_test : public testing::TestWithParam<placement_case> {};

// Every control sits where its dialog units put it, scaled from the dialog's font.
TEST_P(placement_test, control_is_placed_in_dialog_units_of_the_font) {
    const dialog_resource& resource = GetParam().resource();
    QWidget host;
    dialog_controls built = build_dialog(host, resource);
    const dialog_units u = dialog_units::of(dialog_font(resource));
    ASSERT_GT(u.char_width, 0);
    ASSERT_GT(u.char_height, 0);
    EXPECT_EQ(host.size(),
              QSize((resource.w * u.char_width + 2) / 4, (resource.h * u.char_height + 4) / 8));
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
    EXPECT_EQ(built.control_as<QPushButton>(load_id::load_now)->text(), "Load Now");
    ASSERT_NE(built.control_as<QComboBox>(load_id::drive), nullptr);
    ASSERT_NE(built.control_as<QLineEdit>(load_id::directory), nullptr);
    EXPECT_FALSE(built.control(load_id::directory)->isEnabled());
    EXPECT_EQ(built.control_as<QPushButton>(load_id::drive), nullptr);
    EXPECT_EQ(built.control(no_id), nullptr);
    EXPECT_EQ(host.windowTitle(), "Load Messages or Music");
}

TEST(dialog_resource_test, glyph_buttons_carry_a_16_pixel_picture) {
    QWidget host;
    dialog_controls built = build_dialog(host, main_window_resource());
    for (int id : {main_id::load, main_id::edit, main_id::record, main_id::settings, main_id::help,
                   main_id::exit}) {
        auto* button = built.control_as<QPushButton>(id);
        ASSERT_NE(button, nullptr) << id;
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
        EXPECT_TRUE(QTest::qWaitForWindowActive(host.get()));
    }
    std::unique_ptr<QWidget> host;
    dialog_controls built;
};

TEST(dialog_resource_test, button_mnemonic_clicks_the_button) {
    shown_dialog d(main_window_resource());
    QSignalSpy load(d.built.control_as<QPushButton>(main_id::load), &QPushButton::clicked);
    QSignalSpy exit(d.built.control_as<QPushButton>(main_id::exit), &QPushButton::clicked);
    QTest::keyClick(d.host.get(), Qt::Key_L, Qt::AltModifier);
    QTest::keyClick(d.host.get(), Qt::Key_X, Qt::AltModifier);
    // A mnemonic clicks the way a mouse does, with the button shown pressed for a moment.
    EXPECT_TRUE(test::wait_until([&] { return load.size() == 1 && exit.size() == 1; }));
}

TEST(dialog_resource_test, group_box_mnemonic_focuses_the_control_it_frames) {
    shown_dialog d(main_window_resource());
    d.built.control(main_id::exit)->setFocus();
    QTest::keyClick(d.host.get(), Qt::Key_M, Qt::AltModifier);
    EXPECT_TRUE(d.built.control(main_id::message_list)->hasFocus());
}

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

} // namespace
} // namespace qorlum::ui
