// The event host: the core's host services on Qt's event loop of the user-interface thread.
//
// - Idle hooks (loop_host.h) run when the loop has drained its queue and is about to wait
//   (QAbstractEventDispatcher::aboutToBlock), which also happens inside modal dialogs' loops.
//   Only a hook that wants another pass wakes the loop again, so a host with nothing to do
//   sleeps until the next event.
// - Tasks posted from any thread (a sound device's notices) run on the user-interface thread
//   in the order posted.
// - Timers by owner and id, and the self-posted wake-up. A killed timer is gone: its QTimer
//   is taken out of the map at once and deleted once control is back in the event loop, so a
//   timer killed from its own timeout is never destroyed while it is still emitting.
// - `run` is the application's exec(); `quit` exits it and every modal loop running inside it.
// - `end_on_quit_signals` (loop_host.h): a socket notifier on the user-interface thread reads
//   the signal pipe.
//
// One instance per user-interface thread, made after the application object.
#pragma once

#include "loop_host.h"

#include <QObject>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

class QSocketNotifier;
class QTimer;

namespace qorlum {

class event_host final : public QObject, public loop_host {
    Q_OBJECT

public:
    explicit event_host(QObject* parent = nullptr);
    ~event_host() override;

    void post(task t) override;
    void set_timer(timer_sink& owner, int id, int period_ms) override;
    void kill_timer(timer_sink& owner, int id) override;
    void wake() override;
    // The application's exec(); quit is its exit(), posted.
    int run() override;
    void quit(int status) override;

    // Timers armed now, of every owner.
    std::size_t armed_timers() const { return timers_.size(); }

protected:
    bool event(QEvent* e) override;

private:
    void watch_quit_signals(int fd) override;
    void exit_if_quitting();

    std::atomic<bool> wake_pending_{false};
    // Children of the host: one still waiting for its deferred deletion goes with the host.
    std::map<std::pair<timer_sink*, int>, QTimer*> timers_;
    QSocketNotifier* signal_notifier_ = nullptr;
};

} // namespace qorlum
