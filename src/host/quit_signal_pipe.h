// `quit_signal_pipe`: SIGTERM, SIGINT and SIGHUP turned into a byte on a pipe, so that a host's
// loop ends through its normal exit instead of the process being killed: the loops return, the
// windows close, the session saves what is unsaved and the players are cleaned up.
//
// The handler only writes the signal's number to the pipe (async-signal-safe); the host watches
// the read end with its own loop (poll(2) or a QSocketNotifier), reads it on the
// user-interface thread and quits there. At most one pipe catches the signals at a time; when
// it goes, their default actions come back.
#pragma once

#include <memory>

namespace qorlum {

class quit_signal_pipe {
public:
    // Catches the quit signals; nothing when another pipe catches them already or no pipe can
    // be made (the signals keep their default actions then).
    static std::unique_ptr<quit_signal_pipe> catch_signals();
    ~quit_signal_pipe();
    quit_signal_pipe(const quit_signal_pipe&) = delete;
    quit_signal_pipe& operator=(const quit_signal_pipe&) = delete;

    // The read end: readable once a signal has come.
    int fd() const { return pipe_[0]; }
    // Reads what has come; the first quit signal caught since the pipe was made, 0 while none.
    int drain();
    int received() const { return received_; }

private:
    quit_signal_pipe() = default;

    int pipe_[2] = {-1, -1};
    int received_ = 0;
};

} // namespace qorlum
