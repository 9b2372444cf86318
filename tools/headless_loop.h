// The event loop of a tool that drives sound devices without a window: Qt's core application,
// the event host the devices hand their notices through, the quit signals (SIGTERM, SIGINT,
// SIGHUP end the loop through the normal exit) and the ALSA devices. Members in this order:
// each needs the ones before it, and goes before them.
#pragma once

#include "alsa_device.h"
#include "event_host.h"
#include "quit_signals.h"

#include <QCoreApplication>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <optional>

namespace qorlum::tool {

class headless_loop {
public:
    headless_loop() = default;
    headless_loop(const headless_loop&) = delete;
    headless_loop& operator=(const headless_loop&) = delete;

    // Runs the loop until a quit signal, or until `seconds` have passed when given.
    void run(std::optional<std::int64_t> seconds) {
        if (seconds) {
            QTimer::singleShot(std::chrono::seconds(*seconds), &app_, &QCoreApplication::quit);
        }
        app_.exec();
    }

private:
    int argc_ = 1;
    char name_[12] = "qorlum-tool";
    char* argv_[2] = {name_, nullptr};
    QCoreApplication app_{argc_, argv_};

public:
    event_host events;
    quit_signals on_signal;
    alsa_devices devices{events};
};

} // namespace qorlum::tool
