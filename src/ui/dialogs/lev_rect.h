// `lev_rect`: the record level meter, a sunken bar that shows the level of the latest capture
// buffer on the scale -40..+20 (green up to the level or 0, red from 0 up to a level above it,
// black for the rest). Its geometry is the core's (`recording/level_meter.h`) over the
// frame's contents; the frame itself is never painted over.
//
// A new level repaints at once, and only the columns between the old and the new end of the
// bar, so a meter updated several times a second costs a thin strip each time.
#pragma once

#include <QFrame>

#include <cstdint>

namespace qorlum::ui {

class lev_rect : public QFrame {
    Q_OBJECT
public:
    // Shows -40: an empty, all black bar.
    explicit lev_rect(QWidget* parent = nullptr);

    // Shows `v` held within -40..+20, repainting the changed strip before it returns. False
    // when the level shown stays the same (nothing is painted), true otherwise.
    bool set_level(std::int8_t v);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::int8_t shown_level_;
};

// Makes a meter as a child of `dialog`, for a dialog table's custom control.
QWidget* make_lev_rect(QWidget& dialog);

} // namespace qorlum::ui
