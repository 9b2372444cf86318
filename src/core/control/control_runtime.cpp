/*
 * Gives a command's handler its access to the running player by passing calls on to the control
 * service and its session. Calls that edit the state go to the session first and then tell the
 * service that something changed. Answers go back under the client and request id held here.
 */
#include "control/control_runtime.h"

#include "control/control_service.h"
#include "model/program.h"

namespace qorlum {

program& control_runtime::state() {
    return s_.session().state();
}

const sound_devices& control_runtime::outputs() const {
    return s_.session().output_devices();
}

void control_runtime::commit_message(int index, const mes_blk& edited) {
    s_.session().commit_message(index, edited);
    s_.changed();
}

// Reports no change itself; committing a message or recording at the index does.
int control_runtime::new_user_message() {
    return s_.session().new_user_message();
}

// The service is told of a change even when the session returns false.
bool control_runtime::delete_message(int index) {
    const bool deleted = s_.session().delete_message(index);
    s_.changed();
    return deleted;
}

bool control_runtime::commit_recording(int index, const recorded_audio& audio) {
    const bool bound = s_.session().commit_recording(index, audio);
    s_.changed();
    return bound;
}

void control_runtime::set_level(std::uint8_t level) {
    s_.session().set_level(level);
    s_.changed();
}

void control_runtime::set_output_device(int id) {
    // Moving to the device it plays on already would only break the programme off.
    if (id != state().settings.output_device) {
        s_.session().set_output_device(id);
    } else {
        // The state is still marked dirty, though the device stays untouched.
        s_.session().mark_dirty();
    }
    s_.changed();
}

void control_runtime::mark_changed() {
    s_.session().mark_dirty();
    s_.changed();
}

void control_runtime::answer(command_answer a) {
    s_.answer_request(client_, id_, to_json(a));
}

void control_runtime::answer_once_saved(answer_maker make) {
    s_.answer_once_saved(client_, id_, std::move(make));
}

bool control_runtime::busy() const {
    return s_.busy();
}

void control_runtime::start_work(std::unique_ptr<command_work> w) {
    took_work_ = true;
    s_.start_work(std::move(w));
}

void control_runtime::log(const std::string& line) {
    s_.log(line);
}

void control_runtime::note_import(const std::string& result) {
    s_.note_import(result);
}

} // namespace qorlum
