// The studio's list of its shops' report keys: for each player id, the public key its reports
// must be signed with. `fleet` enrols the key of the first signed report it sees of a player id
// and trusts no other after; `fleet enroll` writes one beforehand (from what `subscribe`
// printed at the shop), which closes the window before the first report.
//
// The list is the studio's own file, never in the report directory: the shops may PUT there,
// and so may whoever forges a report. By default it lives in $XDG_STATE_HOME/qorlum (else
// ~/.local/state/qorlum), one file per report directory; written as a staged file.
#pragma once

#include "fleet/fleet_error.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace qorlum::fleet {

using known_keys = std::map<std::string, std::string>; // player id -> public key line

// Why the report of `player_id` with `text` is not to be believed, or empty: it is unsigned,
// its signature does not hold, or it is signed by another key than the one the list holds for
// the player id. The key of the first signed report of a player id is added to `keys` (and
// `added` set).
std::string report_distrust(known_keys& keys, const std::string& player_id, std::string_view text,
                            bool& added);

// The list's file for `report_dir`; nothing when neither $XDG_STATE_HOME nor $HOME is set.
std::optional<std::filesystem::path> default_keys_file(const std::filesystem::path& report_dir);

// The list in `file`; an empty list when there is none yet.
result<known_keys> load_known_keys(const std::filesystem::path& file);
bool save_known_keys(const std::filesystem::path& file, const known_keys& keys);

} // namespace qorlum::fleet
