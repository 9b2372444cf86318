/*
 * Draws a level bar from one stored value. A new level that differs from the one shown repaints
 * the columns between the two ends, and the paint handler works out its fills from the stored
 * level alone, so an exposed window and a level change take the same path.
 */
#include "lev_rect.h"

#include "recording/level_meter.h"

#include <QColor>
#include <QPaintEvent>
#include <QPainter>

namespace qorlum::ui {

namespace {

// The span is half-open: its right end is one past the last column, unlike QRect::right(). Left 1
// and width 60 give {1, 61}.
column_span columns_of(const QRect& r) {
    return {r.left(), r.left() + r.width()};
}

QColor colour_of(meter_colour colour) {
    switch (colour) {
    case meter_colour::green:
        return QColor(0, 255, 0);
    case meter_colour::red:
        return QColor(255, 0, 0);
    case meter_colour::black:
        break;
    }
    return QColor(0, 0, 0);
}

} // namespace

lev_rect::lev_rect(QWidget* parent) : QFrame(parent), shown_level_(meter_floor) {
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(1);
}

bool lev_rect::set_level(std::int8_t v) {
    const std::int8_t level = meter_level(v);
    if (level == shown_level_) {
        return false;
    }
    const QRect client = contentsRect();
    const column_span strip = changed_strip(columns_of(client), shown_level_, level);
    // Stored after the strip, which needs the old level, and before repaint(), whose paintEvent
    // reads the new one.
    shown_level_ = level;
    // An empty strip (a meter too narrow for the step) changes no column and paints nothing.
    repaint(QRect(strip.left, client.top(), strip.right - strip.left, client.height()));
    return true;
}

void lev_rect::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const QRect client = contentsRect();
    const meter_paint paint =
        paint_fills(columns_of(client), shown_level_, columns_of(event->rect()));
    for (int i = 0; i < paint.count; ++i) {
        const meter_fill& fill = paint.fills[static_cast<std::size_t>(i)];
        // Fills past the paint's own rectangle are hidden by its clip.
        painter.fillRect(
            QRect(fill.span.left, client.top(), fill.span.right - fill.span.left, client.height()),
            colour_of(fill.colour));
    }
    drawFrame(&painter);
}

QWidget* make_lev_rect(QWidget& dialog) {
    return new lev_rect(&dialog);
}

} // namespace qorlum::ui
