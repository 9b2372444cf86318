// The installer's progress box: on the screen as soon as it is made, without a caption, with
// its text and the program's icon, where dialog resource 7 puts it.
#include "install_progress.h"

#include "install_progress_resource.h"
#include "ui_support.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace qorlum::ui {
namespace {

TEST(install_progress_test, shows_its_text_and_icon_at_once_without_a_caption) {
    install_progress box;
    EXPECT_TRUE(box.isVisible());
    EXPECT_TRUE(box.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(box.windowTitle().isEmpty());
    auto* text = box.controls().control_as<QLabel>(progress_id::text);
    EXPECT_EQ(text->text(), QStringLiteral("Installing the Qor Lumora. Please wait..."));
    EXPECT_TRUE(text->alignment().testFlag(Qt::AlignHCenter));
    auto* icon = box.controls().control_as<QLabel>(progress_id::icon);
    EXPECT_FALSE(icon->pixmap().isNull());
    const dialog_units u = dialog_units::of(box.font());
    EXPECT_EQ(box.pos(), QPoint(u.x(install_progress_x), u.y(install_progress_y)));
    EXPECT_EQ(box.size(), QSize(u.x(240), u.y(91)));
}

} // namespace
} // namespace qorlum::ui
