// Dialogs described as data: each control of a dialog resource (kind, id, text, position and
// size in dialog units) in a table, turned into Qt widgets by one builder.
//
// Dialog units scale with the dialog's font, so a table keeps its proportions whatever font
// the system substitutes: a horizontal unit is a quarter of the font's average character
// width, a vertical unit an eighth of its character height. The font is sized in points, so the
// units follow the screen's logical DPI and Qt's device pixel ratio (QT_SCALE_FACTOR, a high
// DPI screen) as the text does; a dialog that would not fit on its screen at that size takes a
// smaller font, so no control is cut off.
//
// A control's text keeps its "&" mnemonic: buttons take it as their shortcut, and a group box or
// static text hands the focus to the next control of the table, as a label does for the field it
// names. Enter clicks the push button that has the focus, or else the table's default button.
#pragma once

#include <QFont>
#include <QRect>

#include <map>
#include <span>

class QWidget;
struct QMetaObject;

namespace qorlum::ui {

enum class control_kind {
    group_box,
    list_box,
    push_button,  // with `image`: a glyph button, the 16x16 picture beside the caption
    radio_button, // plain: a click never changes its mark, only the program does
    icon,
    static_text,
    combo_box,    // drop-down list; the height includes the open list
    edit,         // with `limit`: takes at most that many characters
    check_box,    // an ordinary check box: a click ticks or clears it
    centred_text, // static text centred in its rectangle
    custom,       // a widget of the dialog's own, made by `make`
};

inline constexpr int no_id = -1;

// Makes a custom control as a child of the dialog; the builder places and enables it.
using control_factory = QWidget* (*)(QWidget& dialog);

struct control_resource {
    control_kind kind;
    int id;
    const char* text;
    int x, y, w, h;
    const char* image = nullptr; // a Qt resource path: the glyph or the icon
    bool disabled = false;
    int limit = 0;                  // an edit's most characters; 0: no limit
    control_factory make = nullptr; // a custom control's maker
};

enum class dialog_frame {
    titled, // a dialog window with a title bar
    popup,  // a bordered box without a title bar, for a notice the user cannot move or close
};

struct dialog_resource {
    const char* caption; // empty: the dialog has no caption of its own
    const char* font_family;
    int point_size;
    int w, h;
    std::span<const control_resource> controls;
    dialog_frame frame = dialog_frame::titled;
    int default_button = no_id; // the push button Enter clicks when no push button has the focus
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
    // The control with that id, null when the table has none.
    QWidget* control(int id) const;
    // The control with that id as the class the dialog expects. A missing id or a control of
    // another class is a fault of the dialog's table or code, never of the user's data: the
    // program stops with a message naming the id, rather than run on with a null control.
    template <class T> T* control_as(int id) const {
        return static_cast<T*>(require(id, T::staticMetaObject));
    }

private:
    friend dialog_controls build_dialog(QWidget& host, const dialog_resource& resource);
    QWidget* require(int id, const QMetaObject& type) const;
    std::map<int, QWidget*> by_id_;
};

// Creates the controls as children of `host`, in table order (which is also the tab order),
// gives `host` the dialog's font, caption, frame and fixed size. Two controls with one id are
// a fault of the table: the program stops with a message naming the id.
dialog_controls build_dialog(QWidget& host, const dialog_resource& resource);

} // namespace qorlum::ui
