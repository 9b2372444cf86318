#include "control/control_commands.h"

#include "control/control_runtime.h"
#include "control/writing_commands.h"
#include "model/program.h"
#include "text/input_quote.h"

#include <system_error>

namespace qorlum {

namespace {

// The directory word names the installation the player plays, relative to the client's
// directory; the refusal otherwise.
std::optional<command_answer> other_installation(control_service& s, const command_args& a) {
    const std::filesystem::path dir = a.path(a.words.at(0));
    std::error_code ec;
    if (std::filesystem::equivalent(dir, s.session().state().directory(), ec)) {
        return std::nullopt;
    }
    return failure(error_code::not_a_directory,
                   quoted_input(a.words[0]) + " (this player plays " +
                       quoted_input(s.session().state().directory().string()) + ")");
}

} // namespace

bool run_control_command(control_service& s, const control_request& r) {
    const command_row* row = find_row(writing_commands(), r.command);
    if (row == nullptr) {
        return false;
    }
    if (s.seen_before(r)) {
        return true;
    }
    // Every answer goes under the request's id, refusals too: a retry hears the same.
    auto answer = [&](const command_answer& a) { s.answer_request(r.client, r.id, to_json(a)); };
    auto checked = check_words(*row, r.args);
    if (auto* refused = std::get_if<command_answer>(&checked)) {
        answer(*refused);
        return true;
    }
    command_args& a = std::get<command_args>(checked);
    a.cwd = r.cwd;
    a.passed = r.passed;
    const verb_spec& verb = *a.verb;
    if (verb.run == nullptr || verb.words.empty()) {
        answer(failure(error_code::usage, usage_of(*row)));
        return true;
    }
    if (!verb.playing_refuses.empty() && a.has(verb.playing_refuses)) {
        answer(failure(error_code::usage, std::string(verb.playing_refusal)));
        return true;
    }
    if (auto refused = other_installation(s, a)) {
        answer(*refused);
        return true;
    }
    // A player on a read-only directory plays what it holds; a change would be lost at its end.
    if (a.writes() && s.session().read_only()) {
        answer(advised_failure(error_code::unwritable_file,
                               quoted_input(s.session().state().directory().string()) +
                                   " is read-only: changes are not saved, so none is taken; "
                                   "make it writable and restart the player"));
        return true;
    }
    s.run(r.client, r.id, [&a](command_runtime& rt) { a.verb->run(rt, a); });
    return true;
}

} // namespace qorlum
