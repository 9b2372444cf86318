// The installer's progress box: a caption-less pop-up from dialog resource 7, shown as soon as
// it is made and painted at once, since the installer processes no events while it copies.
// It goes when the object does.
#pragma once

#include "dialog_resource.h"

#include <QWidget>

namespace qorlum::ui {

class install_progress : public QWidget {
    Q_OBJECT
public:
    install_progress();

    const dialog_controls& controls() const { return controls_; }

private:
    dialog_controls controls_;
};

} // namespace qorlum::ui
