// The verbs a running player answers on its control socket besides the writing commands, each a
// row of the command table like theirs: its words are checked by the same check_words before
// its handler runs, and the help, the man page and the completion print it from here. The
// player's control service serves status, watch, pause and resume itself; a front end serves
// a verb of its own (the channel follower `check`, the main window `show-window`) or adds a row
// of its own. A player that serves no handler for a verb refuses it as unknown.
#pragma once

#include "control/command_table.h"

#include <span>
#include <string_view>

namespace qorlum {

// Every row, in the order the man page lists them.
std::span<const command_row* const> socket_verbs();
// The row of a verb named here; it must be one.
const command_row& socket_verb(std::string_view name);

} // namespace qorlum
