// The commands a running player takes on its control socket: every row of the command table
// whose verb has a runtime handler (control/writing_commands.h), checked by the table as a
// command line is, then run in the player's runtime (control_runtime.h).
#pragma once

#include "control/control_service.h"

namespace qorlum {

// Answers `r`; false when no row has its name (the caller then refuses it).
bool run_control_command(control_service& s, const control_request& r);

} // namespace qorlum
