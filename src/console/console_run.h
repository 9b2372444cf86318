// The console's program (qorlum-console, started by qorlum-tool console DIR with the same
// words): the checks of its options, the server, and the wait for SIGTERM, SIGINT or SIGHUP.
#pragma once

#include "control/command_table.h"

namespace qorlum::console {

// Serves until a quit signal; the exit status.
int run_console(const command_args& a);

// The program's entry: the words after its name, checked by the console row of the table.
int console_program(const std::vector<std::string>& words);

} // namespace qorlum::console
