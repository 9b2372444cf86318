// The hand-over to the package: a player started straight from its installation (an autostart
// or menu entry that names the installed copy, as older installers wrote them) passes the start
// to the package's launcher when the package holds other bytes than this copy, so that the
// launcher brings the installation up to the package before the player runs. The launcher marks
// the start it makes, and a marked start is never handed over again: an installation that
// cannot be updated still plays from its own copy.
#pragma once

#include <filesystem>
#include <optional>

namespace qorlum {

struct package_places {
    std::filesystem::path launcher; // the command the package puts on PATH
    std::filesystem::path player;   // the package's copy of the player
};

// Where the Debian package puts them.
package_places installed_package();

// The environment variable the launcher sets on the start it makes.
inline constexpr const char* launched_marker = "QORLUM_LAUNCHED";

// The launcher to hand over to, or none: this start came from the launcher, there is no
// package (no executable launcher or no player in it), or `self` has the package's bytes.
std::optional<std::filesystem::path>
handover_launcher(const package_places& package, const std::filesystem::path& self, bool launched);

} // namespace qorlum
