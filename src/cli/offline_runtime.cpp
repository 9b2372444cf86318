/*
 * Runs a command's changes against a program held in memory. The editing methods change it and set
 * dirty_; answer_once_saved or keep then saves it, so a handler has to end with one of them for
 * its change to reach the disk. A writing command must call open_to_write before any edit, because
 * that takes the lock and loads the state.
 */
#include "offline_runtime.h"

#include "tool_errors.h"
#include "writer_lock.h"

#include "dialogs/settings_rules.h"
#include "library/records.h"
#include "platform/sound_device.h"
#include "recording/user_messages.h"
#include "session/program_edits.h"
#include "state/state_file.h"

namespace qorlum::cli {

offline_runtime::offline_runtime(const std::filesystem::path& dir, time_source clock,
                                 devices_fn devices)
    : p_(dir, std::move(clock)), devices_(std::move(devices)) {}

bool offline_runtime::open_to_write() {
    lock_ = lock_for_writing(p_.directory());
    if (!lock_) {
        return false;
    }
    // Loaded only once the lock is held, so another writer cannot save between this load and our
    // own save. The lock stays in lock_ for the runtime's lifetime.
    load_to_write(p_);
    p_.update_clock();
    return true;
}

void offline_runtime::open_to_read() {
    load_state(p_);
}

void offline_runtime::commit_message(int index, const mes_blk& edited) {
    // The call stands before dirty_ in the ||, so short-circuiting cannot skip the commit when an
    // earlier change is already waiting.
    dirty_ = qorlum::commit_message(p_, index, edited) || dirty_;
}

int offline_runtime::new_user_message() {
    const int index = add_user_message(p_);
    // A negative index means no message was added, and leaves nothing new to save.
    dirty_ = dirty_ || index >= 0;
    return index;
}

bool offline_runtime::delete_message(int index) {
    const bool deleted = qorlum::delete_message(p_, index);
    // Set whatever the result, so even a refused deletion is followed by a save.
    dirty_ = true;
    return deleted;
}

bool offline_runtime::commit_recording(int index, const recorded_audio& audio) {
    dirty_ = true;
    return bind_recording(p_, index, audio);
}

void offline_runtime::set_level(std::uint8_t level) {
    set_on_hold_level(p_, level); // no output to turn: the next player reads it
    dirty_ = true;
}

void offline_runtime::set_output_device(int id) {
    // Only the key is remembered here; save_refusal hands it on with the state.
    device_key_ = outputs().output_key(set_output_device_index(p_, id));
    dirty_ = true;
}

bool offline_runtime::keep() {
    // One attempt: a command that keeps its change on the way (an import, after each disk)
    // reports a failed one itself, so the answer does not save again.
    dirty_ = false;
    return !save_refusal();
}

std::optional<command_answer> offline_runtime::save_refusal() {
    const save_outcome outcome = save_change(
        p_, device_key_, [](program& q) { return save_state(q); },
        key_after_failed_state::restored);
    if (outcome == save_outcome::key_failed) {
        return failure(error_code::unwritable_file,
                       quoted_input((p_.directory() / devices_file_name).string()));
    }
    // Reached only when the key did not fail; after a key failure it is kept, and a later save
    // tries it again.
    device_key_.reset();
    if (outcome == save_outcome::state_failed) {
        return failure(error_code::unwritable_file,
                       quoted_input(p_.file(state_file_name).string()));
    }
    return std::nullopt;
}

void offline_runtime::answer_once_saved(answer_maker make) {
    if (dirty_) {
        dirty_ = false;
        if (auto refused = save_refusal()) {
            answer_ = std::move(*refused);
            return;
        }
    }
    // make runs only after a successful save or when nothing had changed; a failed save puts its
    // own answer in place and make is never called.
    answer_ = make();
}

void offline_runtime::start_work(std::unique_ptr<command_work> w) {
    running_ = true;
    // step returns true while work remains; busy() is true during the steps.
    while (w->step()) {
    }
    running_ = false;
}

} // namespace qorlum::cli
