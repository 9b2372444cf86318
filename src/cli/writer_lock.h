// The lock a writing subcommand holds on its installation for as long as it runs. Readers
// (state dump, schedule, render, pack inspect, and qorlum-shot) take none and write nothing in DIR.
#pragma once

#include "library/install_lock.h"
#include "state/state_file.h"

#include <filesystem>
#include <optional>

namespace qorlum::cli {

// The lock, or nothing after the refusal's line was printed (the command then exits 2 with
// nothing written).
std::optional<install_lock> lock_for_writing(const std::filesystem::path& dir);

// Loads the state for the writer that holds the lock; a state file that could not be loaded is
// said in one line on stderr, and the writer goes on from what was loaded instead.
state_load_report load_to_write(program& p);

} // namespace qorlum::cli
