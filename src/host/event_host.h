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

class event_host;

// An idle hook, held by whoever added it: the hook is removed when the handle goes (or is
// reset), so no owner can leave a hook that calls into it after it has gone.
class idle_hook_handle {
public:
    idle_hook_handle() = default;
    idle_hook_handle(event_host& host, int id) : host_(&host), id_(id) {}
    ~idle_hook_handle() { reset(); }
    idle_hook_handle(idle_hook_handle&& other) noexcept
        : host_(std::exchange(other.host_, nullptr)), id_(std::exchange(other.id_, 0)) {}
    idle_hook_handle& operator=(idle_hook_handle&& other) noexcept;
    idle_hook_handle(const idle_hook_handle&) = delete;
    idle_hook_handle& operator=(const idle_hook_handle&) = delete;

    void reset();
    explicit operator bool() const { return host_ != nullptr; }

private:
    event_host* host_ = nullptr;
    int id_ = 0;
};

class event_host final : public QObject, public host {
    Q_OBJECT

public:
    using idle_hook = std::function<bool()>;

    explicit event_host(QObject* parent = nullptr);
    ~event_host() override;

    // Adds a hook run on every idle pass, in the order added, for as long as the handle lives.
    [[nodiscard]] idle_hook_handle add_idle_hook(idle_hook hook);

    void post(task t) override;
    void set_timer(timer_sink& owner, int id, int period_ms) override;
    void kill_timer(timer_sink& owner, int id) override;
    void wake() override;

    // Idle passes run so far.
    std::uint64_t idle_passes() const { return idle_passes_; }
    // Timers armed now, of every owner.
    std::size_t armed_timers() const { return timers_.size(); }

protected:
    bool event(QEvent* e) override;

private:
    friend class idle_hook_handle;
    void remove_idle_hook(int id);
    void idle_pass();

    struct hook_entry {
        int id;
        idle_hook hook;
    };
    std::vector<hook_entry> hooks_;
    int next_hook_id_ = 1;
    bool in_idle_ = false;
    std::uint64_t idle_passes_ = 0;
    std::atomic<bool> wake_pending_{false};
    // Children of the host: one still waiting for its deferred deletion goes with the host.
    std::map<std::pair<timer_sink*, int>, QTimer*> timers_;
};

} // namespace qorlum
