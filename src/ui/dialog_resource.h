// Dialogs described as data: each control of a dialog resource (kind, id, text, position and
// size in dialog units) in a table, turned into Qt widgets by one builder.
//
// Dialog units follow the dialog's font the way the old window system measured them: a
// horizontal unit is a quarter of the font's average character width, a vertical unit an
// eighth of its character height. A control's text keeps its "&" mnemonic: buttons take it as
// their shortcut, and a group box or static text hands the focus to the next control of the
// table, as a label does for the field it names.
#pragma once

#include <QFont>
#include <QRect>

#include <map>
#include <span>

class QWidget;

namespace qorlum::ui {

enum class control_kind {
    group_box,
    list_box,
    push_button,  // with `image`: a glyph button, the 16x16 picture beside the caption
    radio_button, // plain: a click never changes its mark, only the program does
    icon,
    static_text,
    combo_box, // drop-down list; the height includes the open list
    edit,
};

inline constexpr int no_id = -1;

struct control_resource {
    control_kind kind;
    int id;
    const char* text;
    int x, y, w, h;
    const char* image = nullptr; // a Qt resource path: the glyph or the icon
    bool disabled = false;
};

struct dialog_resource {
    const char* caption; // empty: the dialog has no caption of its own
    const char* font_family;
    int point_size;
    int w, h;
    std::span<const control_resource> controls;
};

// The dialog base units of a font: average character width and character height in pixels.
struct dialog_units {
    int char_width;
    int char_height;

    static dialog_units of(const QFont& font);
    int x(int units) const { return (units * char_width + 2) / 4; }
    int y(int units) const { return (units * char_height + 4) / 8; }
    QRect rect(int x0, int y0, int w, int h) const { return {x(x0), y(y0), x(w), y(h)}; }
};

// The dialog font of a resource: its own family first, a font every Debian system has next.
QFont dialog_font(const dialog_resource& resource);

// The widgets a builder made, by control id (controls with no_id are not listed).
class dialog_controls {
public:
    QWidget* control(int id) const;
    template <class T> T* control_as(int id) const { return qobject_cast<T*>(control(id)); }

private:
    friend dialog_controls build_dialog(QWidget& host, const dialog_resource& resource);
    std::map<int, QWidget*> by_id_;
};

// Creates the controls as children of `host`, in table order (which is also the tab order),
// gives `host` the dialog's font, caption and fixed size.
dialog_controls build_dialog(QWidget& host, const dialog_resource& resource);

} // namespace qorlum::ui
