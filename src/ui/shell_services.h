// The desktop services the player's windows use: the two message boxes of the program and
// the help document. Tests put their own answers and records in place of the real boxes and
// the desktop's document handler.
#pragma once

#include <QString>
#include <QUrl>

#include <functional>

class QWidget;

namespace qorlum::ui {

struct shell_services {
    // A box with one OK button; returns when it is dismissed.
    std::function<void(QWidget* owner, const QString& caption, const QString& text)> inform;
    // A box with Yes and No; true unless the answer is No.
    std::function<bool(QWidget* owner, const QString& caption, const QString& text)> confirm;
    // Hands a document to the desktop's handler.
    std::function<void(const QUrl& document)> open_document;

    // Real message boxes and the desktop's handler.
    static shell_services desktop();
};

} // namespace qorlum::ui
