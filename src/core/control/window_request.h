// The request a second start of the player sends to the one already running in its
// installation: bring your window to the front. Only a player with a window answers it; the
// headless one does not know the request, and the second start then says that a player runs.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace qorlum {

// The request's name on the control socket.
inline constexpr const char* show_window_request = "show-window";

// How long a second start waits for the running player to answer before it says that a player
// runs instead: the answer needs only one turn of that player's loop.
inline constexpr int show_window_answer_ms = 3000;

// Asks the player running in `dir` to show its window; nothing when it answered that it has,
// else the line that says why not (no player listens, it gave no answer in `timeout_ms`, it has
// no window to show).
std::optional<std::string> ask_to_show_window(const std::filesystem::path& dir, int timeout_ms);

} // namespace qorlum
