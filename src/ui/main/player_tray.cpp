/*
 * Builds the menu first and then, where the desktop has a tray, the icon that carries it. Menu
 * choices and clicks on the icon run the holder's functions, while show_status brings text and
 * trouble the other way and remembers both.
 */
#include "player_tray.h"

#include "ui_resources.h"

#include <QSystemTrayIcon>

namespace qorlum::ui {

player_tray::player_tray(tray_commands commands, QObject* parent)
    : QObject(parent), commands_(std::move(commands)), menu_(std::make_unique<QMenu>()) {
    // The glyphs of the main window's buttons that do the same.
    auto add = [this](const QString& text, std::function<void()>* command, const QIcon& icon) {
        QAction* a = menu_->addAction(icon, text);
        // The action keeps a pointer into commands_, not a copy of the function; it stays good
        // because the menu belongs to the same object. An empty function makes the choice do
        // nothing.
        connect(a, &QAction::triggered, this, [command] {
            if (*command) {
                (*command)();
            }
        });
    };
    add(QStringLiteral("&Show"), &commands_.show, application_icon());
    add(QStringLiteral("&Load"), &commands_.load, QIcon(QStringLiteral(":/glyphs/load.svg")));
    add(QStringLiteral("&Help"), &commands_.help, QIcon(QStringLiteral(":/glyphs/help.svg")));
    menu_->addSeparator();
    add(QStringLiteral("&Close"), &commands_.close, QIcon(QStringLiteral(":/glyphs/exit.svg")));

    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        icon_ = std::make_unique<QSystemTrayIcon>(application_icon());
        icon_->setContextMenu(menu_.get());
        connect(icon_.get(), &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason why) {
                    // Other reasons are passed over, such as the context click that opens the
                    // menu.
                    if ((why == QSystemTrayIcon::Trigger || why == QSystemTrayIcon::DoubleClick) &&
                        commands_.show) {
                        commands_.show();
                    }
                });
        icon_->show();
    }
}

player_tray::~player_tray() {
    // The icon lets go of the menu before the menu goes.
    icon_.reset();
}

void player_tray::show_status(const QString& text, bool trouble) {
    if (text == status_ && trouble == trouble_) {
        return;
    }
    status_ = text;
    // This compares with the previous trouble_, so it has to come before the assignment below, or
    // the picture would never change.
    if (icon_ && trouble != trouble_) {
        icon_->setIcon(trouble ? trouble_icon() : application_icon());
    }
    trouble_ = trouble;
    if (icon_) {
        icon_->setToolTip(status_);
    }
}

QAction* player_tray::action(const QString& text) const {
    for (QAction* a : menu_->actions()) {
        if (a->text() == text) {
            return a;
        }
    }
    return nullptr;
}

} // namespace qorlum::ui
