// Shared ground of the widget tests: one QApplication for the whole program (offscreen), and
// waiting on the event loop.
#pragma once

#include "temp_dir.h"

#include <chrono>
#include <filesystem>
#include <functional>

namespace qorlum::test {

// Runs the event loop until `done` holds or the timeout passes; returns `done()`.
bool wait_until(const std::function<bool()>& done,
                std::chrono::milliseconds timeout = std::chrono::seconds(20));

} // namespace qorlum::test
