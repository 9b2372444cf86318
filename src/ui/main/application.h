// `application`: the player's application object. Its init_main_window builds the main window
// and the frame around it over the player; Run then shows the frame and runs the host's loop
// until the frame has closed or the host quits (a quit signal).
#pragma once

#include "event_host.h"
#include "shell_services.h"

#include <QApplication>

#include <memory>

namespace qorlum {
class player_runtime;
} // namespace qorlum

namespace qorlum::ui {

class main_frame;
class main_window;

// What the windows work on; it outlives the windows.
struct player_objects {
    player_runtime& player;
    event_host& events;
    shell_services services;
};

class application : public QApplication {
    Q_OBJECT
public:
    application(int& argc, char** argv);
    ~application() override;

    int run(player_objects objects);
    // True when no one can see the windows (the offscreen or minimal platform), so a message box
    // would wait for ever.
    static bool is_offscreen();

protected:
    void init_main_window(player_objects& objects);

private:
    // The frame owns the main window it holds, as Qt's parent does.
    std::unique_ptr<main_frame> frame_;
    main_window* window_ = nullptr;
};

} // namespace qorlum::ui
