// The player in the desktop's menu: the entry "$XDG_DATA_HOME/applications/qorlumr.desktop"
// that starts the installed player, and its icon "qorlum" as
// "$XDG_DATA_HOME/icons/hicolor/scalable/apps/qorlum.svg" (the autostart entry names the same
// icon). An entry of that name whose Exec names another program is someone else's and is left
// alone; the uninstaller removes the entry and the icon only when the entry is the player's.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qorlum {

inline constexpr const char* menu_entry_file_name = "qorlumr.desktop";
inline constexpr const char* icon_file_name = "qorlum.svg";

struct menu_places {
    std::filesystem::path entry; // empty: the desktop has no data directory to put it in
    std::filesystem::path icon;
};

// The places under a data home ($XDG_DATA_HOME, or ~/.local/share).
menu_places menu_places_under(const std::filesystem::path& data_home);

// The entry's content, or none when the player's path cannot be written in an Exec line.
std::optional<std::string> menu_entry_text(const std::filesystem::path& player);

// Writes the icon and the entry (each whole, through a temporary file), unless the entry is
// someone else's. The failure as one line, if any.
std::optional<std::string> install_menu_entry(const menu_places& places,
                                              const std::filesystem::path& player,
                                              std::span<const std::uint8_t> icon_svg);

// Removes the entry and the icon when the entry is the player's; the failures as lines.
std::vector<std::string> remove_menu_entry(const menu_places& places,
                                           const std::filesystem::path& player);

} // namespace qorlum
