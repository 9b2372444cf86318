// `host_timer`: one timer of a host, held by the object that owns it. Destroying the handle
// kills the timer, so an owner can never leave a timer armed behind it, whatever order its
// members go in.
#pragma once

#include "platform/host.h"

namespace qorlum {

class host_timer {
public:
    host_timer(host& h, timer_sink& owner, int id) : host_(&h), owner_(&owner), id_(id) {}
    ~host_timer() { stop(); }
    host_timer(const host_timer&) = delete;
    host_timer& operator=(const host_timer&) = delete;

    // Arms (or re-arms) the timer to fire every `period_ms`.
    void start(int period_ms) {
        host_->set_timer(*owner_, id_, period_ms);
        armed_ = true;
    }
    void stop() {
        if (armed_) {
            host_->kill_timer(*owner_, id_);
            armed_ = false;
        }
    }
    bool armed() const { return armed_; }
    int id() const { return id_; }

private:
    host* host_;
    timer_sink* owner_;
    int id_;
    bool armed_ = false;
};

} // namespace qorlum
