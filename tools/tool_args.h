// Small argument helpers shared by the subcommands.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qorlum::tool {

// A whole decimal integer (optionally negative) within [lo, hi], or nothing.
std::optional<std::int64_t> parse_integer(const std::string& text, std::int64_t lo,
                                          std::int64_t hi);

// The value after `--name` in args, removing both; nothing when absent. `missing_value` is set
// when the option is there without a value.
std::optional<std::string> take_option(std::vector<std::string>& args, const std::string& name,
                                       bool& missing_value);

// The refusal of a number option: "not a number: --seconds "12x" (0 to 86400)"; exit_usage.
int fail_number(std::string_view option, const std::string& text, std::int64_t lo, std::int64_t hi);

bool is_dir(const std::filesystem::path& dir);

// exit_ok when DIR is a directory whose state file can be read or is absent (the defaults);
// otherwise prints the error line and returns its exit status.
int check_installation(const std::filesystem::path& dir);

} // namespace qorlum::tool
