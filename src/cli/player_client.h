// A command beside a running player: the player holds the installation, so the command's words
// go to it over its socket, it runs the command's handler in its own loop, and the answer comes
// back as the handler made it. Samples a preparation step read (message add) go along as an
// open memory file (memfd) passed with the request over the socket: nothing is written in the
// installation directory, so a client ended at any point leaves nothing there, and a player of
// another user (root's client) reads them all the same.
//
// Each request carries an id of 128 random bits. When the connection ends before the answer
// came, the client connects again and sends the same request under the same id: the player
// answers a request it has taken already with its first answer instead of doing it twice.
#pragma once

#include "control/command_table.h"

#include <filesystem>
#include <optional>

namespace qorlum::cli {

// The player's answer, or nothing when no player listens in `dir` (the command then runs by
// itself). A player that closes the connection without an answer is an answer too: an error.
std::optional<command_answer> ask_player(const std::filesystem::path& dir, const command_args& a);

} // namespace qorlum::cli
