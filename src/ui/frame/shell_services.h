// The desktop services the player's windows use: the two message boxes of the program, the
// folder chooser, the help window and the desktop's document handler. Tests put their own answers
// and records in place of the real boxes, the help window and the handler.
#pragma once

#include "help_section.h"

#include <QString>
#include <QUrl>

#include <filesystem>
#include <functional>

class QWidget;

namespace qorlum::ui {

struct shell_services {
    // A box with one OK button; returns when it is dismissed.
    std::function<void(QWidget* owner, const QString& caption, const QString& text)> inform;
    // A box with Yes and No; true unless the answer is No.
    std::function<bool(QWidget* owner, const QString& caption, const QString& text)> confirm;
    // Hands a document to the desktop's handler; false when none took it.
    std::function<bool(const QUrl& document)> open_document;
    // Shows the help document at a section, over the owner's window.
    std::function<void(QWidget* owner, const std::filesystem::path& document, help_section section)>
        open_help;
    // Asks for a folder, starting at `start`; an empty text when the user cancelled.
    std::function<QString(QWidget* owner, const QString& caption, const QString& start)>
        choose_folder;

    // Real message boxes, the desktop's handler and the program's one help window.
    static shell_services desktop();
};

} // namespace qorlum::ui
