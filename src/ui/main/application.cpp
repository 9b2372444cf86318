/*
 * Sets up the artwork, builds the windows over the player's objects and runs the host's loop
 * between showing the frame and destroying it.
 */
#include "application.h"

#include "main_frame.h"
#include "main_window.h"
#include "ui_resources.h"

#include "model/program.h"
#include "runtime/player_runtime.h"

namespace qorlum::ui {

application::application(int& argc, char** argv) : QApplication(argc, argv) {
    init_resources();
    setWindowIcon(application_icon());
}

application::~application() = default;

bool application::is_offscreen() {
    const QString name = QGuiApplication::platformName();
    return name == QLatin1String("offscreen") || name == QLatin1String("minimal");
}

void application::init_main_window(player_objects& objects) {
    window_ = new main_window(objects.player, objects.events, objects.services);
    // The frame becomes the window's parent here, so window_ is only a view from now on and must
    // not be deleted.
    frame_ =
        std::make_unique<main_frame>(*window_, objects.player.state().first_run, objects.services);
}

int application::run(player_objects objects) {
    init_main_window(objects);
    // The close request that set-up may post is queued, so it arrives after show.
    frame_->setup_window();
    frame_->show();
    const int result = objects.events.run();
    // The windows work on the session, which may end right after the run.
    frame_.reset();
    window_ = nullptr;
    return result;
}

} // namespace qorlum::ui
