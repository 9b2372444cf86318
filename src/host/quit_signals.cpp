#include "quit_signals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace qorlum {

namespace {

constexpr std::array<int, 3> handled = {SIGTERM, SIGINT, SIGHUP};

// The write end of the pipe, read by the handler: an async-signal-safe write is all it does.
volatile std::sig_atomic_t signal_pipe = -1;

void on_signal(int sig) {
    const int saved = errno;
    const auto byte = static_cast<unsigned char>(sig);
    if (signal_pipe >= 0) {
        (void)!::write(signal_pipe, &byte, 1);
    }
    errno = saved;
}

} // namespace

quit_signals::quit_signals(QObject* parent) : QObject(parent) {
    if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
        return; // the signals keep their default actions
    }
    signal_pipe = pipe_[1];
    notifier_ = new QSocketNotifier(pipe_[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &quit_signals::drain);
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : handled) {
        ::sigaction(sig, &sa, nullptr);
    }
}

quit_signals::~quit_signals() {
    struct sigaction sa {};
    sa.sa_handler = SIG_DFL;
    sigemptyset(&sa.sa_mask);
    for (int sig : handled) {
        ::sigaction(sig, &sa, nullptr);
    }
    signal_pipe = -1;
    for (int fd : pipe_) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

void quit_signals::drain() {
    unsigned char byte = 0;
    while (::read(pipe_[0], &byte, 1) == 1) {
        received_ = byte;
    }
    // exit() ends every loop that runs now, the modal ones of dialogs and message boxes too; the
    // posted exit ends a loop that starts after them (the main loop, when the signal came while
    // the first run's load dialog ran before it).
    QCoreApplication::exit(0);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

} // namespace qorlum
