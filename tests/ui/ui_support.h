// Shared ground of the widget tests: one QApplication for the whole program (offscreen), and a
// temporary directory per test.
#pragma once

#include <QTemporaryDir>

#include <chrono>
#include <filesystem>
#include <functional>

namespace qorlum::test {

// A fresh directory that is removed with the object.
class temp_dir {
public:
    temp_dir();
    std::filesystem::path path() const { return dir_.path().toStdString(); }

private:
    QTemporaryDir dir_;
};

// Runs the event loop until `done` holds or the timeout passes; returns `done()`.
bool wait_until(const std::function<bool()>& done,
                std::chrono::milliseconds timeout = std::chrono::seconds(20));

} // namespace qorlum::test
