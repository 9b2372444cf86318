// `message add` beside a running player: the samples the tool has read go to the player in a
// private file of the installation directory, the words name it, and the player's answer is
// printed as the command prints its own outcome.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qorlum::tool {

// The exit status of the command when a player listens in `dir` and took (or refused) the
// work; nothing when none listens. `options` are the command's options as given (--name,
// --now), passed on for the player to check.
std::optional<int> forward_message(const std::filesystem::path& dir,
                                   const std::vector<std::int16_t>& samples,
                                   const std::vector<std::string>& options);

} // namespace qorlum::tool
