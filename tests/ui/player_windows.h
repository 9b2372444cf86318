// The player's windows as the application builds them: the main window inside its frame, over a
// player fixture, with the controls the widget tests look at.
#pragma once

#include "main_frame.h"
#include "main_window.h"
#include "main_window_resource.h"
#include "player_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QListWidget>

#include <memory>

namespace qorlum::ui {

struct player_windows : test::player_fixture {
    explicit player_windows(bool first_run = false) {
        p.first_run = first_run;
        window = std::make_unique<main_window>(player, events, services());
        frame = std::make_unique<main_frame>(*window, first_run, services());
    }
    ~player_windows() {
        window->setParent(nullptr);
        window.reset();
        frame.reset();
    }
    void start() {
        frame->setup_window();
        frame->show();
        QApplication::processEvents();
    }
    QAbstractButton* button(int id) { return window->controls().control_as<QAbstractButton>(id); }
    QListWidget* list() {
        return window->controls().control_as<QListWidget>(main_id::message_list);
    }
    int marked_rate() {
        for (int id : {main_id::rate_inactive, main_id::rate_normal, main_id::rate_high}) {
            if (button(id)->isChecked()) {
                return id;
            }
        }
        return 0;
    }
    const mes_blk& entry(int i) { return p.messages.items[static_cast<std::size_t>(i)]; }

    std::unique_ptr<main_window> window;
    std::unique_ptr<main_frame> frame;
};

} // namespace qorlum::ui
