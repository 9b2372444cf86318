#include "application.h"

#include "main_frame.h"
#include "main_window.h"
#include "ui_resources.h"

#include "program.h"

namespace qorlum::ui {

application::application(int& argc, char** argv) : QApplication(argc, argv) {
    init_resources();
    setWindowIcon(application_icon());
}

application::~application() {
    end_windows();
}

void application::end_windows() {
    // The window sits inside the frame; it is taken out before it goes, so that each is
    // destroyed once.
    if (window_) {
        window_->setParent(nullptr);
    }
    window_.reset();
    frame_.reset();
}

void application::InitMainWindow(player_objects& objects) {
    window_ =
        std::make_unique<main_window>(objects.p, objects.output, objects.events, objects.services);
    frame_ = std::make_unique<main_frame>(*window_, objects.p.first_run, objects.services);
}

int application::run(player_objects objects) {
    InitMainWindow(objects);
    frame_->SetupWindow();
    frame_->show();
    const int result = exec();
    // The windows work on the program-wide objects, which may end right after the run.
    end_windows();
    return result;
}

} // namespace qorlum::ui
