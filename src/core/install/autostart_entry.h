// The player's entry in the desktop session's start-up list: the XDG autostart file
// "$XDG_CONFIG_HOME/autostart/qorlumr.desktop" whose Exec is the installed player. A file of
// that name is "ours" only when its Exec names that player; one that names anything else
// belongs to someone else and is never written over or removed.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qorlum {

inline constexpr const char* autostart_file_name = "qorlumr.desktop";

enum class autostart_state { absent, ours, foreign };

// The entry's content, or none when the player's path cannot be written in an Exec line (it
// holds a control character such as a line break).
std::optional<std::string> autostart_entry_text(const std::filesystem::path& player);

// The program an entry's Exec starts (its first argument, unquoted and unescaped), or none
// when the text has no Exec in its [Desktop Entry] group.
std::optional<std::string> desktop_exec_program(std::string_view entry_text);

// Whether `entry` is absent, ours (its Exec program is `player`) or someone else's.
autostart_state autostart_state_of(const std::filesystem::path& entry,
                                   const std::filesystem::path& player);

// Writes the entry whole (through a temporary file), making its directory when missing. The
// failure as one line, if any.
std::optional<std::string> write_autostart_entry(const std::filesystem::path& entry,
                                                 const std::filesystem::path& player);

} // namespace qorlum
