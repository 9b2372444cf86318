/*
 * Shows the help document in a text browser and keeps one window for it. help_desk::open checks
 * the file, makes or reparents the window, shows it and then passes the document's URL and the
 * section's anchor to show_at, which moves the browser. Contents takes the same path with the
 * browser's current source. Messages and the hand-over to the web browser go through two functions
 * supplied by the caller, which help_desk copies into the window it makes.
 */
#include "help_window.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace qorlum::ui {

namespace {

const QString help_caption = QStringLiteral("Qor Lumora help");

// Replaces a fragment already in the URL, so contents() can pass the current source: a document at
// #rate becomes the same document at #contents.
QUrl at_anchor(const QUrl& document, const QString& anchor) {
    QUrl url = document;
    url.setFragment(anchor);
    return url;
}

} // namespace

help_window::help_window(open_document_function open_in_browser, inform_function inform,
                         QWidget* parent)
    : QWidget(parent, Qt::Window), open_in_browser_(std::move(open_in_browser)),
      inform_(std::move(inform)), browser_(new QTextBrowser(this)),
      back_(new QPushButton(QStringLiteral("&Back"), this)),
      forward_(new QPushButton(QStringLiteral("&Forward"), this)),
      contents_(new QPushButton(QStringLiteral("&Contents"), this)) {
    setWindowTitle(help_caption);
    // The href is only a token: the label opens no links itself, so activating it emits
    // linkActivated, and open_in_browser takes the URL from the browser.
    auto* in_browser =
        new QLabel(QStringLiteral("<a href=\"browser\">Open in your web browser</a>"), this);
    in_browser->setTextFormat(Qt::RichText);
    in_browser->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);

    auto* bar = new QHBoxLayout;
    bar->addWidget(back_);
    bar->addWidget(forward_);
    bar->addWidget(contents_);
    bar->addStretch();
    bar->addWidget(in_browser);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(browser_);
    resize(640, 520);

    // Links to other places than the document go to the desktop; the document's own links
    // move within this window.
    browser_->setOpenExternalLinks(true);
    back_->setEnabled(false);
    forward_->setEnabled(false);
    connect(browser_, &QTextBrowser::backwardAvailable, back_, &QWidget::setEnabled);
    connect(browser_, &QTextBrowser::forwardAvailable, forward_, &QWidget::setEnabled);
    connect(back_, &QAbstractButton::clicked, browser_, &QTextBrowser::backward);
    connect(forward_, &QAbstractButton::clicked, browser_, &QTextBrowser::forward);
    connect(contents_, &QAbstractButton::clicked, this, &help_window::contents);
    connect(in_browser, &QLabel::linkActivated, this, &help_window::open_in_browser);
}

void help_window::show_at(const QUrl& document, const QString& anchor) {
    // The same document is not read again; a new anchor only scrolls.
    browser_->setSource(at_anchor(document, anchor));
    // Needed when the URL is unchanged but the reader has scrolled away from the section.
    browser_->scrollToAnchor(anchor);
}

void help_window::contents() {
    show_at(browser_->source(), help_anchor(help_section::contents));
}

void help_window::open_in_browser() {
    if (!open_in_browser_(browser_->source())) {
        inform_(this, help_caption,
                QStringLiteral("No web browser took the help document. It stays readable in "
                               "this window."));
    }
}

help_desk::help_desk(inform_function inform, open_document_function open_in_browser)
    : inform_(std::move(inform)), open_in_browser_(std::move(open_in_browser)) {}

help_desk::~help_desk() {
    // A parent window may have deleted the help window already; the QPointer is then null and this
    // does nothing.
    delete window_.data();
}

void help_desk::open(QWidget* owner, const std::filesystem::path& document, help_section section) {
    const QString path = QString::fromStdString(std::filesystem::absolute(document).string());
    if (const QFileInfo file(path); !file.isFile() || !file.isReadable()) {
        inform_(owner, help_caption,
                QStringLiteral("The help document %1 cannot be read. Install Qor Lumora again "
                               "to put it back.")
                    .arg(path));
        return;
    }
    QWidget* top = owner != nullptr ? owner->window() : nullptr;
    if (window_ == nullptr) {
        window_ = new help_window(open_in_browser_, inform_, top);
    } else if (window_->parentWidget() != top) {
        // Passing the flags keeps it a separate window, since setParent with a parent alone would
        // embed it. Reparenting also hides the widget, so show() must follow.
        window_->setParent(top, window_->windowFlags());
    }
    // Clears only the minimized bit, so a maximized window stays maximized.
    window_->setWindowState(window_->windowState() & ~Qt::WindowMinimized);
    window_->show();
    window_->raise();
    window_->activateWindow();
    // Shown first, so the anchor is found in the document as laid out at the window's width.
    window_->show_at(QUrl::fromLocalFile(path), help_anchor(section));
}

} // namespace qorlum::ui
