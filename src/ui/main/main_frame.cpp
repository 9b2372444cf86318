/*
 * Holds the main window as a child and turns close requests into a minimize or a confirmed end.
 * The flag close_confirm_ tells the two apart.
 */
#include "main_frame.h"

#include "main_window.h"
#include "ui_resources.h"

#include <QCloseEvent>

namespace qorlum::ui {

main_frame::main_frame(main_window& client, bool first_run, shell_services services)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                           Qt::WindowCloseButtonHint),
      client_(client), first_run_(first_run), services_(std::move(services)) {
    setWindowTitle(QStringLiteral("On Hold Messages"));
    setWindowIcon(application_icon());
    // Makes the dialog a plain child instead of a window of its own. Changing the parent hides a
    // widget, hence the show below.
    client_.setParent(this, Qt::Widget);
    client_.move(0, 0);
    client_.show();
    // The frame takes the size of the dialog it holds.
    setFixedSize(client_.size());
}

void main_frame::setup_window() {
    client_.setup_window();
    if (first_run_) {
        close_confirm_ = true;
    } else {
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
        close_confirm_ = false;
    }
}

// Not a mere query: on a normal run the first call minimizes and sets the flag, the second asks. A
// "no" minimizes again and leaves the flag set, so the next call asks too.
bool main_frame::can_close() {
    if (!close_confirm_) {
        client_.minimize_main_frame();
        close_confirm_ = true;
        return false;
    }
    if (!services_.confirm(this, QStringLiteral("Confirm Close"),
                           QStringLiteral("Are you sure you want to close your Qor Lumora?"))) {
        client_.minimize_main_frame();
        return false;
    }
    return true;
}

void main_frame::closeEvent(QCloseEvent* e) {
    if (can_close()) {
        e->accept();
    } else {
        e->ignore();
    }
}

} // namespace qorlum::ui
