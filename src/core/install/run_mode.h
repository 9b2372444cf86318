// The run-mode switch: one program file is the installer, the uninstaller or the player,
// decided by the base name it was started under ("install", "lumsetup", "uninst"; any other
// name is the player), compared whole and without regard to letter case.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace qorlum {

enum class run_mode { player, install, uninstall };

// The base name of the path (no directories, no extension) decides.
run_mode run_mode_for(std::string_view program_path);

struct run_mode_actions {
    std::function<void(const std::string& program_path)> install_program;
    std::function<void(const std::string& program_path)> uninstall_program;
};

// Runs the install or uninstall procedure and returns true (the program ends now); in player
// mode makes program_dir the current directory (a failure is ignored) and returns false.
bool select_run_mode(const std::string& program_path, const std::filesystem::path& program_dir,
                     const run_mode_actions& actions);

// Any argument after the program name marks the first run after an installation.
inline bool first_run_from(int argc) {
    return argc > 1;
}

// The directory holding the running program file (/proc/self/exe); empty when unknown.
std::filesystem::path running_program_directory();

} // namespace qorlum
