// `player_tray`: the player's status in the desktop's panel. Where the desktop has a tray it
// shows an icon there whose tooltip says what plays and whose picture shows trouble; its menu
// offers Show, Load, Help and Close, and a click on it asks for the main window. Where there
// is no tray the menu still exists (a screenshot draws it) but nothing is shown in the panel.
//
// It owns its icon and menu and decides nothing: the commands are the holder's, handed in as
// functions, and the text comes from the holder at every change.
#pragma once

#include <QMenu>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QAction;
class QSystemTrayIcon;

namespace qorlum::ui {

struct tray_commands {
    std::function<void()> show;
    std::function<void()> load;
    std::function<void()> help;
    std::function<void()> close;
};

class player_tray : public QObject {
    Q_OBJECT
public:
    explicit player_tray(tray_commands commands, QObject* parent = nullptr);
    ~player_tray() override;

    // True when the icon is in the desktop's tray.
    bool in_panel() const { return icon_ != nullptr; }

    void show_status(const QString& text, bool trouble);
    const QString& status() const { return status_; }
    bool showing_trouble() const { return trouble_; }

    QMenu& menu() { return *menu_; }
    // The menu's action with this text ("&Show", "&Load", "&Help", "&Close"); nullptr if none.
    QAction* action(const QString& text) const;

private:
    tray_commands commands_;
    // Owned here, not by a widget parent: the menu has none, and the icon shows it.
    std::unique_ptr<QMenu> menu_;
    std::unique_ptr<QSystemTrayIcon> icon_;
    QString status_;
    bool trouble_ = false;
};

} // namespace qorlum::ui
