// The command-line frame: the first word picks a row of the program's table (tool_registry.h),
// the table checks the rest, and the row's verb runs. A writing verb is sent to the player
// that holds the directory when one listens, and otherwise run offline under the lock by the
// same handler (offline_runtime.h); either way its answer is printed as the handler made it.
// `--help`, `COMMAND --help`, `--commands` and `--man` are printed from the same table.
#pragma once

#include "offline_runtime.h"

#include <string>
#include <vector>

namespace qorlum::cli {

// What qorlum-tool's main does with its arguments; the exit status.
int run_command_line(const std::vector<std::string>& args, offline_runtime::devices_fn devices);

} // namespace qorlum::cli
