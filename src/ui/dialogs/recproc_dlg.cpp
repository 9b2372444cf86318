#include "recproc_dlg.h"

#include "recproc_dialog_resource.h"

#include "recording/telephone_processing.h"

#include <QLabel>
#include <QPushButton>

namespace qorlum::ui {

recproc_dlg::recproc_dlg(telephone_processing& job, event_host& events, QWidget* parent)
    : QDialog(parent), job_(job), events_(events),
      controls_(build_dialog(*this, recproc_dialog_resource())) {
    setModal(true);
    controls_.control_as<QLabel>(recproc_id::status)
        ->setText(QString::fromLatin1(recproc_status_text));
    connect(controls_.control_as<QPushButton>(recproc_id::cancel), &QPushButton::clicked, this,
            &recproc_dlg::reject);
}

int recproc_dlg::run() {
    if (!job_.start()) {
        return QDialog::Rejected;
    }
    // Added only now: the first step runs when the box's own loop first goes idle.
    step_hook_ = events_.add_idle_hook([this] { return idle_step(); });
    const int result = exec();
    step_hook_.reset();
    return result;
}

bool recproc_dlg::idle_step() {
    if (job_.state() != processing_state::running) {
        return false;
    }
    switch (job_.step()) {
    case processing_state::running:
        return true; // the wake-up lets pending input (a click on Cancel) in before the next step
    case processing_state::committed:
        finish(QDialog::Accepted);
        break;
    case processing_state::ready:
    case processing_state::abandoned:
        finish(QDialog::Rejected);
        break;
    }
    return false;
}

void recproc_dlg::finish(int result) {
    step_hook_.reset();
    done(result);
}

void recproc_dlg::reject() {
    job_.cancel();
    finish(QDialog::Rejected);
}

} // namespace qorlum::ui
