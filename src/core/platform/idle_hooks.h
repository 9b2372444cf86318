// `idle_hooks`: the hooks an event loop runs on its idle pass, when it has handled what was
// ready and is about to wait, and the handles that keep them. Every host (Qt's loop for the
// windows, poll(2)'s for the tools, the queue host of the tests) holds one, so a hook behaves
// the same under any of them.
//
// A hook returns whether it wants another pass at once; the loop then wakes itself. Hooks run
// in the order added. A pass asked for while one runs (a hook that runs a nested loop, such as
// a message box) does nothing, so no hook sees itself called again inside.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace qorlum {

class idle_hooks;

// An idle hook, held by whoever added it: the hook is removed when the handle goes (or is
// reset), so no owner can leave a hook that calls into it after it has gone.
class idle_hook_handle {
public:
    idle_hook_handle() = default;
    idle_hook_handle(idle_hooks& hooks, int id) : hooks_(&hooks), id_(id) {}
    ~idle_hook_handle() { reset(); }
    idle_hook_handle(idle_hook_handle&& other) noexcept
        : hooks_(std::exchange(other.hooks_, nullptr)), id_(std::exchange(other.id_, 0)) {}
    idle_hook_handle& operator=(idle_hook_handle&& other) noexcept;
    idle_hook_handle(const idle_hook_handle&) = delete;
    idle_hook_handle& operator=(const idle_hook_handle&) = delete;

    void reset();
    explicit operator bool() const { return hooks_ != nullptr; }

private:
    idle_hooks* hooks_ = nullptr;
    int id_ = 0;
};

class idle_hooks {
public:
    using hook = std::function<bool()>;

    [[nodiscard]] idle_hook_handle add(hook h);
    // One idle pass: every hook once; whether any wants another pass.
    bool run_pass();
    // Idle passes run so far.
    std::uint64_t passes() const { return passes_; }

private:
    friend class idle_hook_handle;
    void remove(int id);

    struct entry {
        int id;
        hook run;
    };
    std::vector<entry> entries_;
    int next_id_ = 1;
    bool running_ = false;
    std::uint64_t passes_ = 0;
};

} // namespace qorlum
