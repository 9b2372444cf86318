#include "shell_services.h"

#include "help_window.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>

#include <memory>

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
    s.choose_folder = [](QWidget* owner, const QString& caption, const QString& start) {
        return QFileDialog::getExistingDirectory(owner, caption, start);
    };
    s.open_document = [](const QUrl& document) { return QDesktopServices::openUrl(document); };
    // Every copy of these services opens the same help window.
    auto desk = std::make_shared<help_desk>(s.inform, s.open_document);
    s.open_help = [desk](QWidget* owner, const std::filesystem::path& document,
                         help_section section) { desk->open(owner, document, section); };
    return s;
}

} // namespace qorlum::ui
