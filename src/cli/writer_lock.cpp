/*
 * Takes an installation's lock for a writing command and turns a refusal into a printed error and
 * an empty optional. The state is then loaded under that lock, where damage is reported on stderr
 * but does not stop the command.
 */
#include "writer_lock.h"

#include "tool_errors.h"

#include "control/error_mapping.h"

#include <iostream>

namespace qorlum::cli {

std::optional<install_lock> lock_for_writing(const std::filesystem::path& dir) {
    auto got = install_lock::acquire(dir, lock_holder::command);
    if (auto* refused = std::get_if<lock_refusal>(&got)) {
        fail_advised(error_code_of(*refused), refusal_text(dir, *refused));
        return std::nullopt;
    }
    return std::move(std::get<install_lock>(got));
}

state_load_report load_to_write(program& p) {
    state_load_report loaded = load_state_to_write(p);
    if (loaded.damaged) {
        std::cerr << "qorlum-tool: " << loaded.message << '\n';
    }
    return loaded;
}

} // namespace qorlum::cli
