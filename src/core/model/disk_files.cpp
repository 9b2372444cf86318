/*
 * Turns drive numbers into directories named by the environment, and disk letters into audio file
 * names.
 */
#include "model/disk_files.h"

#include <cstdlib>
#include <string>

namespace qorlum {

namespace {

std::filesystem::path from_environment(const char* variable, const char* fallback) {
    const char* value = std::getenv(variable);
    // A variable set to an empty string counts as unset.
    return (value != nullptr && *value != '\0') ? value : fallback;
}

} // namespace

disk_drives disk_drives_from_environment() {
    return {{from_environment("QORLUM_DRIVE_A", "/media/floppy0"),
             from_environment("QORLUM_DRIVE_B", "/media/floppy1")}};
}

std::optional<std::filesystem::path> drive_directory(const disk_drives& drives,
                                                     std::uint8_t source_drive) {
    // Also keeps the index inside the two-element array.
    if (source_drive >= drives.directory.size()) {
        return std::nullopt;
    }
    return drives.directory[source_drive];
}

std::filesystem::path disk_audio_name(char letter) {
    // The letter `c` gives `c.aud`; its range is not checked here.
    std::string name = "a.aud";
    name[0] = letter;
    return name;
}

} // namespace qorlum
