// Dialog sizes follow the screen: at a device pixel ratio of 2 (QT_SCALE_FACTOR, or a screen
// of twice the logical DPI) a window takes twice the pixels each way, and a dialog too large
// for its screen takes a smaller font rather than being cut off.
#include "dialog_resource.h"
#include "player_support.h"
#include "ui_support.h"

#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

namespace qorlum::ui {
namespace {

struct fit_case {
    const char* name;
    int w, h; // the dialog's size in dialog units
    bool fits_as_it_is;
};

// The test screen is 800 x 600 pixels; at 8 points a dialog unit is between 1 and 2 pixels.
const fit_case kFitCases[] = {
    {"small_dialog_keeps_its_font", 160, 100, true},
    {"too_wide", 600, 60, false},
    {"too_tall", 100, 600, false},
    {"too_large_both_ways", 600, 600, false},
};

class dialog_fit_test : public testing::TestWithParam<fit_case> {};

TEST_P(dialog_fit_test, dialog_fits_on_its_screen) {
    const control_resource controls[] = {
        {control_kind::push_button, 1, "OK", 2, 2, 40, 14},
    };
    const dialog_resource resource{"Fit", "MS Sans Serif", 8, GetParam().w, GetParam().h, controls};
    QWidget host;
    build_dialog(host, resource);
    const QSize room = host.screen()->availableGeometry().size();
    EXPECT_LE(host.width(), room.width());
    EXPECT_LE(host.height(), room.height());
    if (GetParam().fits_as_it_is) {
        EXPECT_EQ(host.font().pointSizeF(), 8.0);
    } else {
        EXPECT_LT(host.font().pointSizeF(), 8.0);
        // Shrunk no further than it must: the side that did not fit nearly fills the screen.
        const double filled =
            std::max(double(host.width()) / room.width(), double(host.height()) / room.height());
        EXPECT_GT(filled, 0.8);
    }
    // The controls keep their places in dialog units of the smaller font.
    const dialog_units units = dialog_units::of(host.font());
    EXPECT_EQ(host.size(), QSize(units.x(GetParam().w), units.y(GetParam().h)));
}

INSTANTIATE_TEST_SUITE_P(cases, dialog_fit_test, testing::ValuesIn(kFitCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A 4K screen: room for every dialog at any scale tried here.
std::filesystem::path write_screen_config(const std::filesystem::path& dir, int logical_dpi) {
    const std::filesystem::path file = dir / ("screen-" + std::to_string(logical_dpi) + ".json");
    std::ofstream(file) << R"({"screens": [{"name": "test", "x": 0, "y": 0, "width": 3840,)"
                        << R"( "height": 2160, "logicalDpi": )" << logical_dpi
                        << R"(, "logicalBaseDpi": 96, "dpr": 1}]})";
    return file;
}

struct scale_case {
    const char* name;
    const char* scale_factor; // QT_SCALE_FACTOR, empty: not set
    int logical_dpi;          // of the offscreen screen
    int times;                // the picture's sides against the one at scale 1
};

const scale_case kScaleCases[] = {
    {"scale_factor_2", "2", 96, 2},
    {"screen_at_192_dpi", "", 192, 2},
    {"screen_at_288_dpi", "", 288, 3},
};

struct dialog_picture_case {
    const char* dialog;
    scale_case scale;
};

std::vector<dialog_picture_case> picture_cases() {
    std::vector<dialog_picture_case> cases;
    for (const char* dialog : {"main", "load", "edit", "settings"}) {
        for (const scale_case& s : kScaleCases) {
            cases.push_back({dialog, s});
        }
    }
    return cases;
}

class dialog_scale_test : public testing::TestWithParam<dialog_picture_case> {
protected:
    // qorlum-shot's picture of the dialog, drawn on a screen of that DPI.
    QImage picture(const char* scale_factor, int logical_dpi) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"),
                   QStringLiteral("offscreen:configfile=") +
                       QString::fromStdString(write_screen_config(f.dir.path(), logical_dpi)));
        env.remove(QStringLiteral("QT_SCALE_FACTOR"));
        if (scale_factor[0] != '\0') {
            env.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::fromLatin1(scale_factor));
        }
        env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
        const QString out = QString::fromStdString((f.dir.path() / "picture.png").string());
        QProcess tool;
        tool.setProcessEnvironment(env);
        tool.start(QStringLiteral(QORLUM_SHOT),
                   {QString::fromStdString(f.dir.path().string()), out, QStringLiteral("--dialog"),
                    QString::fromLatin1(GetParam().dialog)});
        const bool ended = tool.waitForFinished(-1);
        EXPECT_TRUE(ended && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0)
            << tool.readAllStandardError().toStdString();
        return QImage(out);
    }

    test::player_fixture f;
};

TEST_P(dialog_scale_test, picture_grows_with_the_device_pixel_ratio) {
    f.write_state({test::scheduled_message("Welcome", 90, 0)});
    const QImage one = picture("", 96);
    ASSERT_FALSE(one.isNull());
    const scale_case& s = GetParam().scale;
    const QImage scaled = picture(s.scale_factor, s.logical_dpi);
    ASSERT_FALSE(scaled.isNull());
    EXPECT_EQ(scaled.size(), one.size() * s.times);
}

INSTANTIATE_TEST_SUITE_P(cases, dialog_scale_test, testing::ValuesIn(picture_cases()),
                         [](const auto& info) {
                             return std::string(info.param.dialog) + "_" + info.param.scale.name;
                         });

} // namespace
} // namespace qorlum::ui
