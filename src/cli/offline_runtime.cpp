#include "offline_runtime.h"

#include "tool_errors.h"
#include "writer_lock.h"

#include "dialogs/settings_rules.h"
#include "library/records.h"
#include "platform/sound_device.h"
#include "recording/user_messages.h"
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
    load_to_write(p_);
    p_.update_clock();
    return true;
}

void offline_runtime::open_to_read() {
    load_state(p_);
}

void offline_runtime::commit_message(int index, const mes_blk& edited) {
    if (p_.messages.valid_index(index)) {
        p_.messages.items[static_cast<std::size_t>(index)] = edited;
        dirty_ = true;
    }
}

int offline_runtime::new_user_message() {
    const int index = qorlum::new_user_message(p_.messages, p_.clock.now);
    dirty_ = dirty_ || index >= 0;
    return index;
}

bool offline_runtime::delete_message(int index) {
    const bool deleted = qorlum::delete_message(p_, index);
    dirty_ = true;
    return deleted;
}

bool offline_runtime::commit_recording(int index, const recorded_audio& audio) {
    dirty_ = true;
    return bind_recording(p_, index, audio);
}

void offline_runtime::set_output_device(int id) {
    p_.settings.output_device = static_cast<std::int8_t>(id);
    device_key_ = outputs().output_key(id);
    dirty_ = true;
}

bool offline_runtime::keep() {
    // One attempt: a command that keeps its change on the way (an import, after each disk)
    // reports a failed one itself, so the answer does not save again.
    dirty_ = false;
    return !save_refusal();
}

std::optional<command_answer> offline_runtime::save_refusal() {
    // The device's key first, as the player writes them: a state that then fails to be
    // written gets the old key back, so neither file says what the other does not.
    const std::filesystem::path& dir = p_.directory();
    const std::optional<std::string> before = remembered_output(dir);
    if (device_key_ && !remember_output(dir, *device_key_)) {
        return failure(error_code::unwritable_file,
                       quoted_input((dir / devices_file_name).string()));
    }
    const bool chose_device = device_key_.has_value();
    device_key_.reset();
    if (!save_state(p_)) {
        if (chose_device) {
            (void)remember_output(dir, before.value_or(std::string()));
        }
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
    answer_ = make();
}

void offline_runtime::start_work(std::unique_ptr<command_work> w) {
    running_ = true;
    while (w->step()) {
    }
    running_ = false;
}

} // namespace qorlum::cli
