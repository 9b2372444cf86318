// Where an installation goes and what it was installed from.
//
// The installation directory is $QORLUM_DIR, else $XDG_DATA_HOME/qorlum, else
// ~/.local/share/qorlum; the autostart entry lives in $XDG_CONFIG_HOME/autostart, else
// ~/.config/autostart; the menu entry and the icon under $XDG_DATA_HOME, else ~/.local/share.
// An XDG variable that is empty or not an absolute path counts as unset,
// as the base directory rules say.
#pragma once

#include "import/source_folder.h"
#include "install/menu_entry.h"
#include "library/state_blocks.h"
#include "model/disk_files.h"

#include <filesystem>
#include <optional>
#include <string>
#include <variant>

namespace qorlum {

struct install_places {
    std::filesystem::path directory; // absolute
    std::filesystem::path autostart; // the entry file, absolute
    menu_places menu{};              // the menu entry and its icon; empty: none
};

// The places from the environment, or the one line saying why there are none (no HOME).
std::variant<install_places, std::string> install_places_from_environment();

// The load source of an installer started from `installer_dir`: a directory that is a drive's
// directory or lies inside it is that drive (source kind 0, drive 0 or 1); any other is a
// pack-file source (kind 1) whose directory has a trailing '/'.
//
// The directory text is never cut: when the absolute path with its '/' is longer than
// `source_directory_limit` bytes, the path relative to the installation directory (from which
// a relative source directory is read) is stored if it fits, and otherwise "./", the
// installation directory itself.
load_source_block install_source(const std::filesystem::path& installer_dir,
                                 const std::filesystem::path& install_dir,
                                 const disk_drives& drives);

} // namespace qorlum
