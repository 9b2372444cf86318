// `application`: the player's application object. Its InitMainWindow builds the main window
// and the frame around it; Run then shows the frame and runs the event loop until the frame
// has closed.
#pragma once

#include "event_host.h"
#include "shell_services.h"

#include <QApplication>

#include <memory>

namespace qorlum {
struct program;
class wsc;
} // namespace qorlum

namespace qorlum::ui {

class main_frame;
class main_window;

// The program-wide objects the windows work on; they outlive the application object.
struct player_objects {
    program& p;
    wsc& output;
    event_host& events;
    shell_services services;
};

class application : public QApplication {
    Q_OBJECT
public:
    application(int& argc, char** argv);
    ~application() override;

    int run(player_objects objects);

protected:
    void InitMainWindow(player_objects& objects);

private:
    void end_windows();

    std::unique_ptr<main_window> window_;
    std::unique_ptr<main_frame> frame_;
};

} // namespace qorlum::ui
