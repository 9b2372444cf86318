/*
 * Creates the QApplication before the first test and destroys it after the last, through a global
 * test environment registered during static initialization, and polls conditions while Qt events
 * keep flowing.
 */
#include "ui_support.h"

#include "ui_resources.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

namespace qorlum::test {

namespace {

class application_environment : public testing::Environment {
public:
    void SetUp() override {
        // Qt picks its platform while QApplication is constructed, so the variable is set first.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        app_ = std::make_unique<QApplication>(argc_, argv_);
        ui::init_resources();
    }
    void TearDown() override { app_.reset(); }

private:
    // QApplication keeps references to argc and argv, so they are members declared before app_ and
    // outlive it.
    int argc_ = 1;
    char name_[16] = "qorlum_ui_tests";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QApplication> app_;
};

[[maybe_unused]] testing::Environment* const environment =
    testing::AddGlobalTestEnvironment(new application_environment);

} // namespace

bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    QDeadlineTimer deadline(timeout);
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

} // namespace qorlum::test
