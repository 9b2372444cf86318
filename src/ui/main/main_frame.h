// `main_frame`: the top-level window "On Hold Messages" around the main window. It takes the
// size of its client, has no maximize button, and ends the program only on a confirmed close:
// a close request it does not allow minimizes it instead.
//
// The frame takes its client as a child widget, so Qt's parent owns it from then on and deletes
// it with the frame: whoever built the client hands it over and keeps no owner of its own.
#pragma once

#include "shell_services.h"

#include <QWidget>

namespace qorlum::ui {

class main_window;

class main_frame : public QWidget {
    Q_OBJECT
public:
    main_frame(main_window& client, bool first_run, shell_services services);

    // Runs the client's set-up; on a normal run posts the close request that minimizes the
    // frame moments after it appears.
    void setup_window();
    // The close veto: true when the frame may close and the program end.
    bool can_close();

    bool close_confirm() const { return close_confirm_; }

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    main_window& client_;
    bool first_run_;
    shell_services services_;
    bool close_confirm_ = false;
};

} // namespace qorlum::ui
