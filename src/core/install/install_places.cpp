/*
 * Turns environment variables into the installation's paths, and the installer's directory into a
 * load source. Both go through resolved, so directories are compared by where they lead and not by
 * how they were spelt. The check for missing variables at the top of
 * install_places_from_environment is what permits the later uses of home without a test of their
 * own.
 */
#include "install/install_places.h"

#include "install/autostart_entry.h"

#include <cstdlib>
#include <system_error>

namespace qorlum {

namespace {

std::optional<std::filesystem::path> variable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') {
        return std::nullopt;
    }
    return std::filesystem::path(value);
}

std::optional<std::filesystem::path> base_directory(const char* name) {
    auto dir = variable(name);
    return dir && dir->is_absolute() ? dir : std::nullopt;
}

// The directory with symbolic links and dots resolved as far as it exists, so a drive's
// directory matches however either was spelt.
std::filesystem::path resolved(const std::filesystem::path& dir) {
    std::error_code ec;
    auto out = std::filesystem::weakly_canonical(std::filesystem::absolute(dir, ec), ec);
    return ec ? std::filesystem::absolute(dir, ec).lexically_normal() : out;
}

// The test goes by whole path components: against /mnt/a, /mnt/a itself gives "." and /mnt/a/x
// gives "x", both inside, while /mnt/ab gives "../ab" and is outside.
bool inside(const std::filesystem::path& dir, const std::filesystem::path& root) {
    const auto rel = dir.lexically_relative(root);
    return !rel.empty() && *rel.begin() != "..";
}

std::string with_slash(std::string dir) {
    if (dir.empty() || dir.back() != '/') {
        dir += '/';
    }
    return dir;
}

} // namespace

std::variant<install_places, std::string> install_places_from_environment() {
    const auto home = variable("HOME");
    const auto qorlum_dir = variable("QORLUM_DIR");
    const auto data = base_directory("XDG_DATA_HOME");
    const auto config = base_directory("XDG_CONFIG_HOME");
    // Without HOME, both the directory and the autostart entry need a variable of their own.
    // Loosening this condition would let one of the fallbacks below dereference an empty home.
    if (!home && (!(qorlum_dir || data) || !config)) {
        return std::string("cannot tell where to install: HOME is not set; set HOME (or "
                           "QORLUM_DIR and XDG_CONFIG_HOME) and run the installer again");
    }
    std::error_code ec;
    install_places places;
    // Unlike the XDG variables, QORLUM_DIR may be relative; it then counts from the current
    // directory.
    places.directory = qorlum_dir ? std::filesystem::absolute(*qorlum_dir, ec)
                       : data     ? *data / "qorlum"
                                  : *home / ".local/share/qorlum";
    places.directory = resolved(places.directory);
    // A path ending in '/' has an empty last component, so /opt/q/ becomes /opt/q here.
    if (!places.directory.has_filename()) {
        places.directory = places.directory.parent_path();
    }
    places.autostart = (config ? *config : *home / ".config") / "autostart" / autostart_file_name;
    // With only QORLUM_DIR and XDG_CONFIG_HOME set there is no data directory, and the menu places
    // stay empty.
    if (data || home) {
        places.menu = menu_places_under(data ? *data : *home / ".local/share");
    }
    return places;
}

load_source_block install_source(const std::filesystem::path& installer_dir,
                                 const std::filesystem::path& install_dir,
                                 const disk_drives& drives) {
    load_source_block b;
    const auto dir = resolved(installer_dir);
    for (std::uint8_t d = 0; d < drives.directory.size(); ++d) {
        if (inside(dir, resolved(drives.directory[d]))) {
            b.source_kind = source_disk;
            b.source_drive = d;
            return b;
        }
    }
    b.source_kind = source_pack_file;
    std::string text = with_slash(dir.string());
    if (text.size() > source_directory_limit) {
        // Both sides are resolved, so the ".." steps are counted between the real directories.
        text = with_slash(dir.lexically_relative(resolved(install_dir)).string());
    }
    if (text.size() > source_directory_limit || text == "/") {
        text = "./";
    }
    set_text(b.source_directory, text);
    return b;
}

} // namespace qorlum
