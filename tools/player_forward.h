// The writing commands beside a running player: the player holds the installation, so the
// command's words go to it over its socket, it does the work in its own loop, and the command
// prints what the player answers. The words are the command line as it was given; the player
// checks them as the command itself does.
//
// To hand a writing command to the player: call `forward_to_player` with its name and words
// before taking the lock, and give the player a handler of the same name (the table in
// control/control_commands.cpp).
#pragma once

#include "library/records.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qorlum::tool {

// The player's answer, or nothing when no player listens in `dir` (the command then goes on
// by itself). A player that closes the connection without an answer is an answer too: an
// error, said in one line.
std::optional<nlohmann::json> forward_to_player(const std::filesystem::path& dir,
                                                const std::string& command,
                                                const std::vector<std::string>& words);

// The exit status the answer carries; a failed answer's error line is printed first, in the
// words the command itself would have used.
int answer_status(const nlohmann::json& answer);

// The message entry a successful answer carries as its stored bytes ("record"); nothing when
// it carries none.
std::optional<mes_blk> answered_record(const nlohmann::json& answer);

} // namespace qorlum::tool
