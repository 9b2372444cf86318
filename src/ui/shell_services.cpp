#include "shell_services.h"

#include <QDesktopServices>
#include <QMessageBox>

namespace qorlum::ui {

shell_services shell_services::desktop() {
    shell_services s;
    s.inform = [](QWidget* owner, const QString& caption, const QString& text) {
        QMessageBox::information(owner, caption, text, QMessageBox::Ok);
    };
    s.confirm = [](QWidget* owner, const QString& caption, const QString& text) {
        return QMessageBox::question(owner, caption, text, QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::No) != QMessageBox::No;
    };
    // A document that cannot be opened is the desktop's to report.
    s.open_document = [](const QUrl& document) { QDesktopServices::openUrl(document); };
    return s;
}

} // namespace qorlum::ui
