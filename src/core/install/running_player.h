// A player that holds an installation's lock, asked to close: it ends through its normal exit
// path on SIGTERM (it saves what is unsaved), so the installer can go on once it is gone.
#pragma once

#include <chrono>
#include <filesystem>

namespace qorlum {

// Sends SIGTERM to `pid` only when that process is the player of `dir` (its program file is
// dir/qorlumr, or was before a rename replaced it); false for any other process.
bool ask_player_to_close(const std::filesystem::path& dir, int pid);

// Waits up to `limit` for the directory's lock to be free (its holder has ended); true when it
// is. The lock is not kept: the caller takes it again for its work.
bool wait_for_free_lock(const std::filesystem::path& dir, std::chrono::milliseconds limit);

} // namespace qorlum
