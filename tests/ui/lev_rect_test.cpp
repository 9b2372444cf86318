#include "lev_rect.h"

#include "dialog_resource.h"

#include <QApplication>
#include <QEvent>
#include <QImage>
#include <QPaintEvent>
#include <QRegion>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace qorlum::ui {
namespace {

constexpr int meter_height = 10; // rows of the bar inside the frame

// A meter whose bar (the frame's contents) is `width` columns wide.
void size_meter(lev_rect& meter, int width) {
    const int frame = meter.frameWidth();
    meter.resize(width + 2 * frame, meter_height + 2 * frame);
}

// The colours of the bar's columns, one letter each: g green, r red, k black, and ? for any
// other colour or a column whose rows differ.
std::string bar_columns(const QImage& image, const QRect& bar) {
    std::string columns;
    for (int x = bar.left(); x <= bar.right(); ++x) {
        char column = 0;
        for (int y = bar.top(); y <= bar.bottom(); ++y) {
            char c = '?';
            switch (image.pixel(x, y) & 0xFFFFFFu) {
            case 0x00FF00u:
                c = 'g';
                break;
            case 0xFF0000u:
                c = 'r';
                break;
            case 0x000000u:
                c = 'k';
                break;
            }
            column = (column == 0 || column == c) ? c : '?';
        }
        columns += column;
    }
    return columns;
}

std::string expected_columns(int green, int red_end, int width) {
    return std::string(green, 'g') + std::string(red_end - green, 'r') +
           std::string(width - red_end, 'k');
}

std::string rendered_columns(lev_rect& meter) {
    QImage image(meter.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    meter.render(&image);
    return bar_columns(image, meter.contentsRect());
}

struct render_case {
    const char* name;
    int width;
    int level;
    int green_end; // the bar is green before this column,
    int red_end;   // red before this one, and black up to the right edge
};

const render_case kRenderCases[] = {
    {"w60_lowest", 60, -128, 0, 0},
    {"w60_floor", 60, -40, 0, 0},
    {"w60_one_step", 60, -39, 1, 1},
    {"w60_zero", 60, 0, 40, 40},
    {"w60_one", 60, 1, 40, 41},
    {"w60_ceiling", 60, 20, 40, 60},
    {"w60_highest", 60, 127, 40, 60},
    {"w61_below_floor", 61, -41, 0, 0},
    {"w61_one_step", 61, -39, 1, 1},
    {"w61_zero", 61, 0, 40, 40},
    {"w61_one", 61, 1, 40, 41},
    {"w61_below_ceiling", 61, 19, 40, 59},
    {"w61_above_ceiling", 61, 21, 40, 61},
    {"w119_minus_one", 119, -1, 77, 77},
    {"w119_zero", 119, 0, 79, 79},
    {"w119_ten", 119, 10, 79, 99},
    {"w119_ceiling", 119, 20, 79, 119},
    {"w120_minus_ten", 120, -10, 60, 60},
    {"w120_ceiling", 120, 20, 80, 120},
    {"w133_minus_twenty", 133, -20, 44, 44},
    {"w133_five", 133, 5, 88, 99},
    {"w133_highest", 133, 127, 88, 133},
};

void PrintTo(const render_case& c, std::ostream* os) {
    *os << c.name;
}

class lev_rect_render_test : public testing::TestWithParam<render_case> {};

TEST_P(lev_rect_render_test, every_column_has_the_colour_of_its_part) {
    const render_case& c = GetParam();
    lev_rect meter;
    size_meter(meter, c.width);
    meter.set_level(static_cast<std::int8_t>(c.level));
    EXPECT_EQ(rendered_columns(meter), expected_columns(c.green_end, c.red_end, c.width));
}

INSTANTIATE_TEST_SUITE_P(cases, lev_rect_render_test, testing::ValuesIn(kRenderCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Collects the region of every paint the meter receives.
class paint_recorder : public QObject {
public:
    QRegion painted;
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::Paint) {
            painted += static_cast<QPaintEvent*>(e)->region();
            ++paints;
        }
        return QObject::eventFilter(watched, e);
    }
};

struct step_case {
    const char* name;
    int width;
    int from, to;
    bool changed;
    int strip_left, strip_right; // columns of the bar repainted, [left, right)
};

const step_case kStepCases[] = {
    {"rise_from_floor", 61, -40, 10, true, 0, 50},
    {"fall_below_zero", 61, 10, -5, true, 35, 50},
    {"rise_to_ceiling", 61, -5, 20, true, 35, 61},
    {"beyond_ceiling_paints_nothing", 61, 20, 127, false, 0, 0},
    {"stop_level_empties_the_bar", 61, 20, -60, true, 0, 61},
    {"below_floor_paints_nothing", 61, -40, -41, false, 0, 0},
    {"one_step", 61, -40, -39, true, 0, 1},
    {"across_zero", 119, 0, 1, true, 79, 81},
    {"red_to_green", 133, 5, -20, true, 44, 99},
    {"too_narrow_to_move", 1, -40, 19, true, 0, 0},
    {"narrow_ceiling", 1, 19, 20, true, 0, 1},
};

void PrintTo(const step_case& c, std::ostream* os) {
    *os << c.name;
}

// The rectangles of a region, as "x,y wxh" each, for a failure that shows them.
std::string rects_of(const QRegion& region) {
    std::string text;
    for (const QRect& r : region) {
        text += std::to_string(r.x()) + "," + std::to_string(r.y()) + " " +
                std::to_string(r.width()) + "x" + std::to_string(r.height()) + ";";
    }
    return text;
}

class lev_rect_step_test : public testing::TestWithParam<step_case> {};

// On a shown dialog a new level is painted before set_level returns, and only the strip between
// the old and the new end of the bar; what the window then shows is the whole bar at the new
// level.
TEST_P(lev_rect_step_test, repaints_the_changed_strip_at_once) {
    const step_case& c = GetParam();
    QWidget dialog;
    dialog.resize(200, 40);
    auto* meter = new lev_rect(&dialog);
    meter->move(7, 5);
    size_meter(*meter, c.width);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    meter->set_level(static_cast<std::int8_t>(c.from));
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();

    paint_recorder recorder;
    meter->installEventFilter(&recorder);
    EXPECT_EQ(meter->set_level(static_cast<std::int8_t>(c.to)), c.changed);
    meter->removeEventFilter(&recorder);

    const QRect bar = meter->contentsRect();
    const QRect strip(bar.left() + c.strip_left, bar.top(), c.strip_right - c.strip_left,
                      bar.height());
    EXPECT_EQ(rects_of(recorder.painted), rects_of(QRegion(strip)));
    EXPECT_EQ(recorder.paints, strip.isEmpty() ? 0 : 1);

    const QImage window = dialog.screen()->grabWindow(dialog.winId()).toImage();
    ASSERT_FALSE(window.isNull());
    EXPECT_EQ(bar_columns(window, bar.translated(meter->pos())), rendered_columns(*meter));
}

INSTANTIATE_TEST_SUITE_P(cases, lev_rect_step_test, testing::ValuesIn(kStepCases),
                         [](const auto& info) { return std::string(info.param.name); });

const control_resource kMeterControls[] = {
    {control_kind::static_text, no_id, "Record Level:", 84, 72, 60, 8},
    {control_kind::custom, 175, "", 84, 82, 76, 6, nullptr, false, 0, make_lev_rect},
};
const dialog_resource kMeterDialog{"Meter", "MS Sans Serif", 8, 163, 140, kMeterControls};

// Made by a dialog table, the meter fills its place in dialog units: empty at first, green to
// two thirds of its bar and red beyond at the top of the scale.
TEST(lev_rect_test, dialog_table_makes_an_empty_meter_in_its_place) {
    QWidget dialog;
    dialog_controls built = build_dialog(dialog, kMeterDialog);
    auto* meter = built.control_as<lev_rect>(175);
    EXPECT_EQ(meter->geometry(), dialog_units::of(dialog_font(kMeterDialog)).rect(84, 82, 76, 6));
    const int width = meter->contentsRect().width();
    ASSERT_GT(width, 0);
    EXPECT_EQ(rendered_columns(*meter), std::string(width, 'k'));
    meter->set_level(127);
    EXPECT_EQ(rendered_columns(*meter), expected_columns(2 * width / 3, width, width));
}

} // namespace
} // namespace qorlum::ui
