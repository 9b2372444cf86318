// `recproc_dlg`: the modal box "Process Recording for Telephone" under which a recording is
// levelled for the telephone line. It runs one step of the processing on each idle pass of the
// event loop and asks for the next pass itself, so the programme goes on playing and a click on
// Cancel is taken between two steps. It closes by itself when the processing has committed
// (accepted) or given the recording up (rejected); Cancel, Escape and the close box abandon it.
//
// The box drives the processing it is given and binds nothing: its creator binds a committed
// result to the message.
#pragma once

#include "dialog_resource.h"
#include "event_host.h"

#include <QDialog>

namespace qorlum {
class telephone_processing;
}

namespace qorlum::ui {

class recproc_dlg : public QDialog {
    Q_OBJECT
public:
    recproc_dlg(telephone_processing& job, event_host& events, QWidget* parent);

    // Starts the processing and shows the box until it ends. Rejected at once, without showing
    // anything, when the processing cannot start (no free slot, "rec.tmp" unreadable, the new
    // audio file not creatable).
    int run();

    const dialog_controls& controls() const { return controls_; }

protected:
    // Cancel, Escape and the close box.
    void reject() override;

private:
    bool idle_step();
    void finish(int result);

    telephone_processing& job_;
    event_host& events_;
    dialog_controls controls_;
    idle_hook_handle step_hook_;
};

} // namespace qorlum::ui
