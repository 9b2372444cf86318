/*
 * Declares the verbs a running player answers on its control socket and finds one by name. Each
 * verb is a constant command_row holding its usage and help; the rows name no handler, and only
 * pause and resume declare a DIR word. One table of pointers feeds both functions, so the list
 * that is printed and the lookup cannot disagree.
 */
#include "control/socket_verbs.h"

#include <array>
#include <cstdlib>

namespace qorlum {

namespace {

const command_row status_row{
    "status",
    {"status"},
    "the player's status as one JSON object",
    "What the player plays now, its device, level, last import and save, and whether it is "
    "paused; qorlum-tool status DIR asks it.",
    {},
    {{}}};

const command_row watch_row{
    "watch",
    {"watch"},
    "the status, then a line for every event",
    "The status, then one JSON object a line for each event (an entry starts, the output is lost "
    "or back, a save, a log line) until the client ends; qorlum-tool status DIR --watch asks it.",
    {},
    {{}}};

const command_row check_row{
    "check",
    {"check"},
    "the channel the player follows is checked now",
    "Served by a player that follows a channel: it checks the channel now, as qorlum-tool fetch "
    "DIR asks beside a running player.",
    {},
    {{}}};

// The name must stay the same text as show_window_request in window_request.h; no compile-time
// check ties the two.
const command_row show_window_row{
    "show-window",
    {"show-window"},
    "the player's window comes to the front",
    "Served by a player with a window: a second start of the player asks it instead of "
    "starting again.",
    {},
    {{}}};

const command_row pause_row{
    "pause",
    {"pause DIR"},
    "the running player holds the programme where it is",
    "The running player in DIR plays silence at once and keeps its place: the "
    "music and the message go on from there on resume. Nothing is stored, so a player started "
    "again plays. qorlum-tool status DIR says paused. Without a running player there is nothing "
    "to pause: exit 3.",
    {},
    {{.words = {{"DIR"}}}}};

const command_row resume_row{
    "resume",
    {"resume DIR"},
    "the running player goes on from where it was paused",
    "The running player in DIR plays the programme again from where pause held it (a player "
    "that is not paused stays as it is). Without a running player: exit 3.",
    {},
    {{.words = {{"DIR"}}}}};

// The 6 must equal the number of entries: too small does not compile, but too large compiles and
// leaves null pointers at the end for readers of the span.
constexpr std::array<const command_row*, 6> rows = {&status_row,      &watch_row, &check_row,
                                                    &show_window_row, &pause_row, &resume_row};

} // namespace

std::span<const command_row* const> socket_verbs() {
    return rows;
}

// For names written in the code only. Text that comes from a client should be looked up in
// socket_verbs() instead, because an unknown name here ends the process.
const command_row& socket_verb(std::string_view name) {
    const command_row* row = find_row(rows, name);
    if (row == nullptr) {
        std::abort(); // a verb the code names must be a row of this table
    }
    return *row;
}

} // namespace qorlum
