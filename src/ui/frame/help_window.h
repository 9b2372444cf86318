// `help_window`: the program's own reader of the help document. It shows "qorlum.html" in a
// text browser with Back, Forward and Contents, and a link that hands the same document to the
// user's web browser. It is an ordinary window: opening it never waits, so the programme plays
// on while it is open.
//
// `help_desk` owns the one help window of the program and opens it at a section, making it
// when it is not there and raising it when it is.
#pragma once

#include "help_section.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <filesystem>
#include <functional>

class QAbstractButton;
class QTextBrowser;

namespace qorlum::ui {

using inform_function =
    std::function<void(QWidget* owner, const QString& caption, const QString& text)>;
// Hands a document to the desktop's handler; false when none took it.
using open_document_function = std::function<bool(const QUrl& document)>;

class help_window : public QWidget {
    Q_OBJECT
public:
    help_window(open_document_function open_in_browser, inform_function inform,
                QWidget* parent = nullptr);

    // Shows `document` scrolled to `anchor`; the step goes into the Back history.
    void show_at(const QUrl& document, const QString& anchor);
    // Back to the top of the document shown.
    void contents();
    // Hands the document, at the section shown, to the user's web browser.
    void open_in_browser();

    QTextBrowser* browser() const { return browser_; }
    QAbstractButton* back_button() const { return back_; }
    QAbstractButton* forward_button() const { return forward_; }
    QAbstractButton* contents_button() const { return contents_; }

private:
    open_document_function open_in_browser_;
    inform_function inform_;
    QTextBrowser* browser_;
    QAbstractButton* back_;
    QAbstractButton* forward_;
    QAbstractButton* contents_;
};

class help_desk {
public:
    help_desk(inform_function inform, open_document_function open_in_browser);
    ~help_desk();
    help_desk(const help_desk&) = delete;
    help_desk& operator=(const help_desk&) = delete;

    // Shows `document` at `section` over `owner`'s window, or says in a box that it cannot be
    // read. The window belongs to the owner's window while it is shown over it, so a modal
    // dialog that asks for help does not shut the user out of it.
    void open(QWidget* owner, const std::filesystem::path& document, help_section section);

    // The help window, null until a Help opened it or after its owner went.
    help_window* window() const { return window_; }

private:
    inform_function inform_;
    open_document_function open_in_browser_;
    QPointer<help_window> window_;
};

} // namespace qorlum::ui
