// Small argument helpers shared by the subcommands.
#pragma once

#include "text/command_words.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qorlum::cli {

// The refusal of a number option: "not a number: --seconds "12x" (0 to 86400)"; exit_usage.
int fail_number(std::string_view option, const std::string& text, std::int64_t lo, std::int64_t hi);

bool is_dir(const std::filesystem::path& dir);

// exit_ok when DIR is a directory whose state file can be read or is absent (the defaults);
// otherwise prints the error line and returns its exit status.
int check_installation(const std::filesystem::path& dir);

} // namespace qorlum::cli
