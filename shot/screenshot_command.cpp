// qorlum-shot DIR OUT.png --dialog main|load|load-refused|edit|settings|help|tray-menu|record|
// process: a picture of the main window, the load dialog, its box for a pack that leaves no room
// for the user messages, the schedule editor, the settings dialog, the help
// window at its contents, the tray's menu, the record dialog (its meter showing a level) or the
// box "Process Recording for Telephone" as they show the installation in DIR, drawn offscreen.
// The editor shows the message of the main window's first row.
//
// The installation is only read: a session loads the state for reading and starts nothing, so
// nothing is saved, no sound device is opened and no import is started. The settings dialog lists
// this machine's sound devices, as the player here would.
#include "screenshot_command.h"

#include "tool_args.h"
#include "tool_errors.h"
#include "tool_help.h"
#include "tool_registry.h"

#include "edit_dlg.h"
#include "event_host.h"
#include "help_window.h"
#include "install/program_files.h"
#include "loaddlg.h"
#include "main_window.h"
#include "player_tray.h"
#include "record_pictures.h"
#include "setdlg.h"
#include "shell_services.h"
#include "sound_registry.h"
#include "ui_resources.h"

#include "model/program.h"
#include "recording/user_messages.h"
#include "session/player_session.h"
#include "state/state_file.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QPainter>

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace qorlum::shot {

namespace {

const std::string usage_text =
    "qorlum-shot " + usage_of(cli::picture_program_row()) + " (edit: the first row's message)";

// The table index of the main window's first row: the first message with audio, -1 when none.
int first_row_message(const program& p) {
    for (int i = 0; i < p.messages.count; ++i) {
        if (p.messages.items[static_cast<std::size_t>(i)].slot >= 0) {
            return i;
        }
    }
    return -1;
}

// The window's picture under a caption bar like the desktop's, since an offscreen window has
// no frame of its own. It is drawn at the client's device pixel ratio, in logical coordinates,
// so the picture at scale 2 is the one at scale 1 with every side doubled.
QImage with_caption(const QImage& client, const QString& caption, const QFont& font) {
    const int bar = 22;
    const qreal ratio = client.devicePixelRatio();
    const QSize logical = client.deviceIndependentSize().toSize();
    QImage out(QSize(logical.width() + 2, logical.height() + bar + 1) * ratio,
               QImage::Format_ARGB32);
    out.setDevicePixelRatio(ratio);
    out.fill(QColor(0x60, 0x60, 0x60));
    QPainter paint(&out);
    paint.fillRect(1, 1, logical.width(), bar - 1, QColor(0x1c, 0x3f, 0x90));
    paint.drawPixmap(4, (bar - 16) / 2 + 1, ui::application_icon().pixmap(16, 16));
    QFont bold = font;
    bold.setBold(true);
    paint.setFont(bold);
    paint.setPen(Qt::white);
    paint.drawText(QRect(24, 1, logical.width() - 28, bar - 1), Qt::AlignVCenter, caption);
    paint.drawImage(QPoint(1, bar), client);
    return out;
}

int screenshot(const std::filesystem::path& dir, const std::string& out, const std::string& which) {
    if (which == "edit") {
        // Said before the window system is set up, so the failure is the one line printed.
        program probe(dir);
        load_state(probe);
        if (first_row_message(probe) < 0) {
            return cli::fail(
                error_code::no_such_message,
                "the installation lists no message to edit; load a pack into it first");
        }
    }
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    int argc = 1;
    char name[] = "qorlum-shot";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    ui::init_resources();

    event_host events;
    program p(dir);
    sound_opened sound = open_sound(events, {});
    if (!sound.devices) {
        return cli::fail(error_code::device_failed, sound.refusal);
    }
    player_session session(p, *sound.devices, events);
    session.load_read_only();

    QImage picture;
    if (which == "main") {
        ui::main_window window(session, events, ui::shell_services::desktop());
        window.refresh_main_window();
        picture = with_caption(window.grab().toImage(), QStringLiteral("On Hold Messages"),
                               window.font());
    } else if (which == "edit") {
        ui::edit_dlg dialog(session, first_row_message(p), nullptr);
        picture = with_caption(dialog.grab().toImage(), dialog.windowTitle(), dialog.font());
    } else if (which == "load") {
        ui::loaddlg dialog(p, events, ui::shell_services::desktop(), nullptr);
        picture = with_caption(dialog.grab().toImage(), dialog.windowTitle(), dialog.font());
    } else if (which == "load-refused") {
        // The box of a pack that leaves no room for the shop's own messages, as the load
        // dialog shows it over this installation: a pack two messages too many for the table.
        const int user = std::max<int>(3, static_cast<int>(user_message_rows(p.messages).size()));
        const int pack = std::min<int>(message_capacity, message_capacity - user + 2);
        QMessageBox box(QMessageBox::Information, QStringLiteral("Load Messages or Music"),
                        ui::no_room_box_text(pack, user), QMessageBox::Ok);
        box.setTextFormat(Qt::PlainText);
        box.show();
        QApplication::processEvents();
        picture = with_caption(box.grab().toImage(), box.windowTitle(), box.font());
    } else if (which == "record" || which == "process") {
        const ui::window_picture shot = which == "record"
                                            ? ui::record_dialog_picture(dir, *sound.devices, events)
                                            : ui::processing_box_picture(events);
        picture = with_caption(shot.client, shot.caption, shot.font);
    } else if (which == "tray-menu") {
        // The menu as the tray opens it; its commands are the main window's and run nothing here.
        ui::player_tray tray({});
        tray.menu().adjustSize();
        picture = tray.menu().grab().toImage();
    } else if (which == "help") {
        const std::filesystem::path document = p.file(help_file_name);
        std::optional<std::string> unreadable;
        ui::help_desk desk(
            [&](QWidget*, const QString&, const QString&) { unreadable = document.string(); },
            [](const QUrl&) { return false; });
        desk.open(nullptr, document, ui::help_section::contents);
        if (unreadable) {
            return cli::fail(error_code::unreadable_file, quoted_input(*unreadable));
        }
        ui::help_window& window = *desk.window();
        picture = with_caption(window.grab().toImage(), window.windowTitle(), window.font());
    } else {
        ui::SetDlg dialog(session, nullptr);
        picture = with_caption(dialog.grab().toImage(), dialog.windowTitle(), dialog.font());
    }
    if (!picture.save(QString::fromStdString(out), "PNG")) {
        return cli::fail(error_code::unwritable_file, quoted_input(out));
    }
    return exit_ok;
}

} // namespace

int screenshot_command(const std::vector<std::string>& given) {
    std::vector<std::string> args = given;
    bool missing = false;
    auto which = take_option(args, "--dialog", missing);
    if (missing || !which ||
        (*which != "main" && *which != "load" && *which != "load-refused" && *which != "edit" &&
         *which != "settings" && *which != "help" && *which != "tray-menu" && *which != "record" &&
         *which != "process") ||
        args.size() != 2) {
        return cli::fail(error_code::usage, usage_text);
    }
    if (int status = cli::check_installation(args[0]); status != exit_ok) {
        return status;
    }
    // Said before the window system starts, so its notices do not come first.
    if (const std::filesystem::path document = std::filesystem::path(args[0]) / help_file_name;
        *which == "help" && !QFileInfo(QString::fromStdString(document.string())).isFile()) {
        return cli::fail(error_code::unreadable_file, quoted_input(document.string()));
    }
    return screenshot(args[0], args[1], *which);
}

} // namespace qorlum::shot
