/*
 * Carries quit signals from the handler to a loop through a pipe. Catching publishes the write end
 * before installing the handler, and drain later reads the bytes on the loop's side. The
 * destructor restores the default actions before it closes the descriptors.
 */
#include "quit_signal_pipe.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace qorlum {

namespace {

constexpr std::array<int, 3> quit_signals = {SIGTERM, SIGINT, SIGHUP};

// The write end of the catching pipe; an async-signal-safe write is all the handler does.
volatile std::sig_atomic_t signal_pipe_in = -1;

void on_quit_signal(int sig) {
    // The interrupted code may be about to read errno, which write can change.
    const int saved = errno;
    const auto byte = static_cast<unsigned char>(sig);
    if (signal_pipe_in >= 0) {
        (void)!::write(signal_pipe_in, &byte, 1);
    }
    errno = saved;
}

void set_quit_action(void (*action)(int)) {
    struct sigaction sa {};
    sa.sa_handler = action;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : quit_signals) {
        ::sigaction(sig, &sa, nullptr);
    }
}

} // namespace

std::unique_ptr<quit_signal_pipe> quit_signal_pipe::catch_signals() {
    if (signal_pipe_in >= 0) {
        return nullptr;
    }
    std::unique_ptr<quit_signal_pipe> pipe(new quit_signal_pipe);
    // Non-blocking, so a full pipe can't stall the handler and drain's loop ends once the pipe is
    // empty.
    if (::pipe2(pipe->pipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
        return nullptr;
    }
    signal_pipe_in = pipe->pipe_[1];
    set_quit_action(on_quit_signal);
    return pipe;
}

quit_signal_pipe::~quit_signal_pipe() {
    if (pipe_[1] >= 0) {
        set_quit_action(SIG_DFL);
        signal_pipe_in = -1;
    }
    for (int fd : pipe_) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

int quit_signal_pipe::drain() {
    unsigned char byte = 0;
    while (::read(pipe_[0], &byte, 1) == 1) {
        // The first signal stays: SIGINT followed by SIGTERM reports SIGINT.
        if (received_ == 0) {
            received_ = byte;
        }
    }
    return received_;
}

} // namespace qorlum
