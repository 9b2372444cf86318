/*
 * Keeps the registered hooks in order under ids that are not reused, and runs them in passes; a
 * handle carries its hook's id and removes the hook by it.
 */
#include "platform/idle_hooks.h"

namespace qorlum {

idle_hook_handle& idle_hook_handle::operator=(idle_hook_handle&& other) noexcept {
    if (this != &other) {
        reset();
        hooks_ = std::exchange(other.hooks_, nullptr);
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

void idle_hook_handle::reset() {
    if (hooks_ != nullptr) {
        hooks_->remove(id_);
        hooks_ = nullptr;
    }
}

idle_hook_handle idle_hooks::add(hook h) {
    entries_.push_back({next_id_, std::move(h)});
    return {*this, next_id_++};
}

void idle_hooks::remove(int id) {
    std::erase_if(entries_, [id](const entry& e) { return e.id == id; });
}

bool idle_hooks::run_pass() {
    if (running_) {
        return false;
    }
    running_ = true;
    ++passes_;
    bool more = false;
    // Copied, so a hook may add or remove hooks while the pass runs.
    const std::vector<entry> hooks = entries_;
    for (const entry& e : hooks) {
        // The call stands first so that || cannot skip a hook once an earlier one has asked for
        // another pass.
        more = e.run() || more;
    }
    running_ = false;
    return more;
}

} // namespace qorlum
