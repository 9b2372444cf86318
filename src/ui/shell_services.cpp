#include "shell_services.h"

#include <QDesktopServices>
#include <QMessageBox>

namespace qorlum::ui {

shell_services shell_services::desktop() {
    shell_services s;
    s.inform = [](QWidget* owner, const QString& caption, const QString& text) {
        // The text may come from a pack: it is shown as it stands, never read as markup.
        QMessageBox box(QMessageBox::Information, caption, text, QMessageBox::Ok, owner);
        box.setTextFormat(Qt::PlainText);
        box.exec();
    };
    s.confirm = [](QWidget* owner, const QString& caption, const QString& text) {
        // Yes is the default button, so Enter confirms: the close box asks about the one thing
        // the user just asked for.
        return QMessageBox::question(owner, caption, text, QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::Yes) != QMessageBox::No;
    };
    // A document that cannot be opened is the desktop's to report.
    s.open_document = [](const QUrl& document) { QDesktopServices::openUrl(document); };
    return s;
}

} // namespace qorlum::ui
