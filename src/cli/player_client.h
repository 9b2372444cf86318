// A command beside a running player: the player holds the installation, so the command's words
// go to it over its socket, it runs the command's handler in its own loop, and the answer comes
// back as the handler made it. Samples a preparation step read (message add) go along in a
// private file of the installation directory whose name takes the audio file's place among the
// words; the file goes once the answer is there.
#pragma once

#include "control/command_table.h"

#include <filesystem>
#include <optional>

namespace qorlum::tool {

// The player's answer, or nothing when no player listens in `dir` (the command then runs by
// itself). A player that closes the connection without an answer is an answer too: an error.
std::optional<command_answer> ask_player(const std::filesystem::path& dir, const command_args& a);

} // namespace qorlum::tool
