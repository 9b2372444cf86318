/*
 * Words the boxes of the installer and the uninstaller: the caption by procedure, and the stderr
 * line made into a sentence.
 */
#include "install_box.h"

namespace qorlum::ui {

QString install_caption(install_procedure which) {
    return which == install_procedure::install ? QStringLiteral("Qor Lumora Setup")
                                               : QStringLiteral("Qor Lumora Uninstall");
}

QString install_box_text(const std::string& line) {
    QString text = QString::fromStdString(line);
    if (!text.isEmpty()) {
        text[0] = text[0].toUpper();
    }
    // An empty line stays empty, and "close it?" becomes "Close it?" without a full stop.
    if (!text.isEmpty() && !text.endsWith(QLatin1Char('.')) && !text.endsWith(QLatin1Char('?'))) {
        text += QLatin1Char('.');
    }
    return text;
}

} // namespace qorlum::ui
