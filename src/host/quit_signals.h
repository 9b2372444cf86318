// `quit_signals`: SIGTERM, SIGINT and SIGHUP end the program through its normal exit path
// instead of killing it: the event loop (and any modal loop inside it) returns, so the windows
// close, the session saves what is unsaved and the players and parked work are cleaned up.
//
// The handler only writes a byte to a pipe; the event loop reads it on the user-interface
// thread and asks the application to quit there. One instance, made after the application
// object, for as long as the loop runs; at its end the default actions come back.
#pragma once

#include <QObject>

class QSocketNotifier;

namespace qorlum {

class quit_signals final : public QObject {
    Q_OBJECT
public:
    explicit quit_signals(QObject* parent = nullptr);
    ~quit_signals() override;
    quit_signals(const quit_signals&) = delete;
    quit_signals& operator=(const quit_signals&) = delete;

    // The signal that asked for the end, 0 while none has.
    int received() const { return received_; }

private:
    void drain();

    int pipe_[2] = {-1, -1};
    QSocketNotifier* notifier_ = nullptr;
    int received_ = 0;
};

} // namespace qorlum
