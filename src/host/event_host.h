// The event host: the core's host services on Qt's event loop of the user-interface thread.
//
// - Idle hooks run when the loop has drained its queue and is about to wait
//   (QAbstractEventDispatcher::aboutToBlock), which also happens inside modal dialogs' loops.
//   A hook returns whether it wants another pass at once; only then is the loop woken again,
//   so a host with nothing to do sleeps until the next event.
// - Tasks posted from any thread (a sound device's notices) run on the user-interface thread
//   in the order posted.
// - Timers by owner and id, and the self-posted wake-up. A killed timer is gone: its QTimer
//   is taken out of the map at once and deleted once control is back in the event loop, so a
//   timer killed from its own timeout is never destroyed while it is still emitting.
// - `run` is the application's exec(); `quit` exits it and every modal loop running inside it.
// - `end_on_quit_signals`: SIGTERM, SIGINT and SIGHUP quit with status 0, read from the signal
//   pipe (quit_signal_pipe.h) by a socket notifier on the user-interface thread.
//
// One instance per user-interface thread, made after the application object.
#pragma once

#include "platform/host.h"
#include "quit_signal_pipe.h"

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

class event_host final : public QObject, public host {
    Q_OBJECT

public:
    explicit event_host(QObject* parent = nullptr);
    ~event_host() override;

    void post(task t) override;
    void set_timer(timer_sink& owner, int id, int period_ms) override;
    void kill_timer(timer_sink& owner, int id) override;
    [[nodiscard]] idle_hook_handle add_idle_hook(idle_hook hook) override;
    void wake() override;
    int run() override;
    void quit(int status) override;

    // Catches the quit signals until the host goes, when their default actions come back.
    // At most one host catches them at a time; false when they could not be caught (they keep
    // their default actions then).
    bool end_on_quit_signals();
    // The quit signal that ended the loop, 0 while none has.
    int quit_signal() const { return signals_ ? signals_->received() : 0; }

    // Idle passes run so far.
    std::uint64_t idle_passes() const { return hooks_.passes(); }
    // Timers armed now, of every owner.
    std::size_t armed_timers() const { return timers_.size(); }

protected:
    bool event(QEvent* e) override;

private:
    void idle_pass();

    idle_hooks hooks_;
    std::atomic<bool> wake_pending_{false};
    std::atomic<bool> quitting_{false};
    // Children of the host: one still waiting for its deferred deletion goes with the host.
    std::map<std::pair<timer_sink*, int>, QTimer*> timers_;
    std::unique_ptr<quit_signal_pipe> signals_;
    QSocketNotifier* signal_notifier_ = nullptr;
};

} // namespace qorlum
