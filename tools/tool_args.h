// Small argument helpers shared by the subcommands.
#pragma once

#include "session/command_words.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qorlum::tool {

bool is_dir(const std::filesystem::path& dir);

// exit_ok when DIR is a directory whose state file can be read or is absent (the defaults);
// otherwise prints the error line and returns its exit status.
int check_installation(const std::filesystem::path& dir);

} // namespace qorlum::tool
