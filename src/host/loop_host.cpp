/*
 * Holds the idle, quit and signal bookkeeping that a concrete loop drives, calling back into its
 * wake, quit and watch_quit_signals.
 */
#include "loop_host.h"

#include <utility>

namespace qorlum {

loop_host::~loop_host() = default;

idle_hook_handle loop_host::add_idle_hook(idle_hook hook) {
    return hooks_.add(std::move(hook));
}

void loop_host::idle_pass() {
    if (hooks_.run_pass()) {
        wake();
    }
}

bool loop_host::note_quit(int status) {
    if (quitting_.exchange(true)) {
        return false;
    }
    status_.store(status);
    return true;
}

int loop_host::end_quit() {
    quitting_ = false;
    return status_.exchange(0);
}

bool loop_host::end_on_quit_signals() {
    // A repeated call keeps the existing pipe; after a failure it tries again.
    if (!signals_) {
        signals_ = quit_signal_pipe::catch_signals();
        if (signals_) {
            watch_quit_signals(signals_->fd());
        }
    }
    return signals_ != nullptr;
}

void loop_host::quit_signal_came() {
    // Emptied first, or the descriptor would stay readable.
    signals_->drain();
    quit(0);
}

} // namespace qorlum
