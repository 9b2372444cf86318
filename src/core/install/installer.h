// The install and uninstall procedures, without their windows.
//
// An installation checks everything it can before it writes anything: the installer file's
// trailer, the autostart entry (someone else's file of that name stops it), the directory and
// the lock of a player running there. It then holds that lock while it copies the pieces to
// temporary names, saves the state file and renames the pieces into place, the player last,
// and writes the autostart entry only once the player it names is there. An earlier
// installation's state is kept (only its load source changes), so its recordings and their
// audio files survive a reinstall; the first run then imports the new initial pack over it.
#pragma once

#include "install/install_places.h"
#include "library/install_lock.h"
#include "model/disk_files.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qorlum {

struct install_failure {
    std::string text;                    // one line: what failed and what to do
    std::optional<lock_refusal> running; // set when a player running in the directory holds it
    bool locked = false; // the installation's lock was refused: another writer, or no lock file
};

// Installs from `installer` (the delivered file) into `places`; the failure, if any.
// `source_dir` is where the installer was started from, for the load source. When the earlier
// installation's state file could not be loaded (it is kept aside), `note` gets the line that
// says so.
std::optional<install_failure>
install_files(const std::filesystem::path& installer, const std::filesystem::path& source_dir,
              const install_places& places, const disk_drives& drives, std::string* note = nullptr);

// Starts the installed player as the autostart entry names it, with the argument "install"
// that makes its run the first run; the failure, if any.
std::optional<std::string> start_first_run(const install_places& places);

struct uninstall_report {
    std::vector<std::string> failures; // one line each: what could not be removed
    bool directory_kept = false;       // it still holds files of other names
    std::optional<lock_refusal> running;
    bool locked = false; // the lock was refused and nothing was removed
};

// Removes the autostart entry when it is ours, the system's files in `dir` and then `dir`
// itself when nothing else is left in it. Refused, with nothing removed, while a player runs
// there.
uninstall_report uninstall_files(const std::filesystem::path& dir,
                                 const std::filesystem::path& autostart);

} // namespace qorlum
