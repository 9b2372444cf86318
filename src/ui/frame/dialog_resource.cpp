#include "dialog_resource.h"

#include "plain_radio_button.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMetaObject>
#include <QPushButton>
#include <QScreen>
#include <QSize>
#include <QtGlobal>

#include <algorithm>

namespace qorlum::ui {

namespace {

constexpr int glyph_size = 16;

// A group box whose title mnemonic focuses the control that follows it in the table: the box
// frames its controls without being their parent, so it has no child of its own to focus.
class titled_box : public QGroupBox {
public:
    using QGroupBox::QGroupBox;
    QWidget* buddy = nullptr;

protected:
    bool event(QEvent* e) override {
        if (e->type() == QEvent::Shortcut) {
            if (buddy != nullptr) {
                buddy->setFocus(Qt::ShortcutFocusReason);
            }
            return true;
        }
        return QGroupBox::event(e);
    }
};

// A push button that takes Enter when it has the focus, as it takes Space. Qt's own way, the
// auto-default button, also makes the first button that ever had the focus the default of a
// dialog that names none, so Enter on a list would click it; this one leaves the default to
// the table.
class enter_button : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    void keyPressEvent(QKeyEvent* e) override {
        if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) &&
            (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            click();
            return;
        }
        QPushButton::keyPressEvent(e);
    }
};

QWidget* make_control(QWidget& host, const control_resource& c) {
    const QString text = QString::fromLatin1(c.text ? c.text : "");
    switch (c.kind) {
    case control_kind::group_box: {
        auto* box = new titled_box(text, &host);
        box->setFocusPolicy(Qt::NoFocus);
        return box;
    }
    case control_kind::list_box: {
        auto* list = new QListWidget(&host);
        list->setUniformItemSizes(true);
        return list;
    }
    case control_kind::push_button: {
        // The dialog's default button takes Enter from the controls that are not buttons.
        auto* button = new enter_button(text, &host);
        button->setAutoDefault(false);
        if (c.image != nullptr) {
            button->setIcon(QIcon(QString::fromLatin1(c.image)));
            button->setIconSize(QSize(glyph_size, glyph_size));
        }
        return button;
    }
    case control_kind::radio_button: {
        auto* radio = new plain_radio_button(text, &host);
        radio->setAutoExclusive(false);
        return radio;
    }
    case control_kind::icon: {
        auto* label = new QLabel(&host);
        // The icon control takes the icon's own size, whatever the resource says.
        const int side = 2 * glyph_size;
        label->setPixmap(QIcon(QString::fromLatin1(c.image)).pixmap(side, side));
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        return label;
    }
    case control_kind::static_text:
    case control_kind::centred_text: {
        auto* label = new QLabel(&host);
        label->setTextFormat(Qt::PlainText); // pack texts are shown as they stand
        label->setWordWrap(true);
        label->setAlignment(c.kind == control_kind::centred_text ? Qt::AlignHCenter | Qt::AlignTop
                                                                 : Qt::AlignLeft | Qt::AlignTop);
        label->setText(text);
        return label;
    }
    case control_kind::combo_box: {
        auto* combo = new QComboBox(&host);
        combo->setMaxVisibleItems(std::max(1, c.h / 8 - 1));
        return combo;
    }
    case control_kind::edit: {
        auto* edit = new QLineEdit(&host);
        edit->setFrame(true);
        if (c.limit > 0) {
            edit->setMaxLength(c.limit);
        }
        return edit;
    }
    case control_kind::check_box:
        return new QCheckBox(text, &host);
    case control_kind::custom: {
        if (c.make == nullptr) {
            qFatal("dialog control %d is custom but names no maker", c.id);
        }
        QWidget* w = c.make(host);
        if (w == nullptr || w->parentWidget() != &host) {
            qFatal("the maker of dialog control %d made no child of the dialog", c.id);
        }
        return w;
    }
    }
    qFatal("dialog control %d has an unknown kind", c.id);
}

// A box without a title bar has no frame from the window manager: a line drawn round the
// dialog, under every control, keeps it set off from the windows behind it.
void frame_popup(QWidget& host) {
    host.setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    auto* border = new QFrame(&host);
    border->setFrameStyle(QFrame::Box | QFrame::Plain);
    border->setGeometry(0, 0, host.width(), host.height());
    border->lower();
}

// The font at which the dialog fits in the room its screen leaves, in logical pixels: the
// resource's own size when it fits, else smaller steps of it. Fonts do not shrink in exact
// proportion, so each step is checked again.
void fit_font_to_screen(QWidget& host, const dialog_resource& resource) {
    const QScreen* screen = host.screen();
    if (screen == nullptr) {
        return;
    }
    const QSize room = screen->availableGeometry().size();
    constexpr qreal smallest_point_size = 4;
    QFont font = host.font();
    for (;;) {
        const dialog_units units = dialog_units::of(font);
        const int w = units.x(resource.w);
        const int h = units.y(resource.h);
        if ((w <= room.width() && h <= room.height()) || font.pointSizeF() <= smallest_point_size) {
            break;
        }
        const qreal ratio = std::min(qreal(room.width()) / w, qreal(room.height()) / h);
        font.setPointSizeF(std::max(smallest_point_size,
                                    std::min(font.pointSizeF() * ratio, font.pointSizeF() - 0.25)));
    }
    host.setFont(font);
}

} // namespace

dialog_units dialog_units::of(const QFont& font) {
    QFontMetrics metrics(font);
    const int width = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    return {(width / 26 + 1) / 2, metrics.height()};
}

QFont dialog_font(const dialog_resource& resource) {
    QFont font;
    font.setFamilies({QString::fromLatin1(resource.font_family), QStringLiteral("DejaVu Sans")});
    font.setPointSize(resource.point_size);
    return font;
}

QWidget* dialog_controls::control(int id) const {
    auto it = by_id_.find(id);
    return it == by_id_.end() ? nullptr : it->second;
}

QWidget* dialog_controls::require(int id, const QMetaObject& type) const {
    QWidget* w = control(id);
    if (w == nullptr) {
        qFatal("dialog control %d does not exist", id);
    }
    if (type.cast(w) == nullptr) {
        qFatal("dialog control %d is a %s, not a %s", id, w->metaObject()->className(),
               type.className());
    }
    return w;
}

dialog_controls build_dialog(QWidget& host, const dialog_resource& resource) {
    dialog_controls built;
    host.setFont(dialog_font(resource));
    fit_font_to_screen(host, resource);
    const dialog_units units = dialog_units::of(host.font());
    if (resource.caption != nullptr && resource.caption[0] != '\0') {
        host.setWindowTitle(QString::fromLatin1(resource.caption));
    }

    std::vector<QWidget*> made;
    made.reserve(resource.controls.size());
    for (const control_resource& c : resource.controls) {
        QWidget* w = make_control(host, c);
        QRect r = units.rect(c.x, c.y, c.w, c.h);
        if (c.kind == control_kind::combo_box) {
            r.setHeight(std::max(w->sizeHint().height(), units.y(12)));
        }
        w->setGeometry(r);
        w->setEnabled(!c.disabled);
        if (c.id != no_id && !built.by_id_.emplace(c.id, w).second) {
            qFatal("dialog \"%s\" has two controls with id %d",
                   resource.caption != nullptr ? resource.caption : "", c.id);
        }
        made.push_back(w);
    }
    // Group boxes and labels lend their mnemonic to the control that follows them.
    for (std::size_t i = 0; i + 1 < made.size(); ++i) {
        if (auto* box = dynamic_cast<titled_box*>(made[i])) {
            box->buddy = made[i + 1];
        } else if (auto* label = qobject_cast<QLabel*>(made[i]);
                   label != nullptr && resource.controls[i].kind == control_kind::static_text &&
                   label->text().contains(QLatin1Char('&'))) {
            label->setBuddy(made[i + 1]);
        }
    }
    for (std::size_t i = 1; i < made.size(); ++i) {
        QWidget::setTabOrder(made[i - 1], made[i]);
    }
    if (resource.default_button != no_id) {
        auto* button = qobject_cast<QPushButton*>(built.control(resource.default_button));
        if (button == nullptr) {
            qFatal("the default button %d of dialog \"%s\" is not a push button of its table",
                   resource.default_button, resource.caption != nullptr ? resource.caption : "");
        }
        button->setDefault(true);
    }
    host.setFixedSize(units.x(resource.w), units.y(resource.h));
    if (resource.frame == dialog_frame::popup) {
        frame_popup(host);
    }
    return built;
}

} // namespace qorlum::ui
