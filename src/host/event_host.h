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
//
// One instance per user-interface thread, made after the application object.
#pragma once

#include "idle_hooks.h"
#include "platform/host.h"

#include <QObject>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <utility>
#include <vector>

class QTimer;

namespace qorlum {

class event_host final : public QObject, public host {
    Q_OBJECT

public:
    using idle_hook = idle_hooks::hook;

    explicit event_host(QObject* parent = nullptr);
    ~event_host() override;

    // Adds a hook run on every idle pass, in the order added, for as long as the handle lives.
    [[nodiscard]] idle_hook_handle add_idle_hook(idle_hook hook);

    void post(task t) override;
    void set_timer(timer_sink& owner, int id, int period_ms) override;
    void kill_timer(timer_sink& owner, int id) override;
    void wake() override;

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
    // Children of the host: one still waiting for its deferred deletion goes with the host.
    std::map<std::pair<timer_sink*, int>, QTimer*> timers_;
};

} // namespace qorlum
