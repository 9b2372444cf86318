// Reading a command's words: the tools' command lines and the requests a running player takes
// on its socket, which are checked the same way.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qorlum {

// A whole decimal integer (optionally negative) within [lo, hi], or nothing.
std::optional<std::int64_t> parse_integer(const std::string& text, std::int64_t lo,
                                          std::int64_t hi);

// A size in bytes: a whole number, optionally followed by K, M, G or T (powers of 1024, either
// case, an optional "iB" or "B" after it), within [lo, hi]; nothing otherwise or on overflow.
std::optional<std::int64_t> parse_byte_size(const std::string& text, std::int64_t lo,
                                            std::int64_t hi);

// The value after `--name` in args, removing both; nothing when absent. `missing_value` is set
// when the option is there without a value.
std::optional<std::string> take_option(std::vector<std::string>& args, const std::string& name,
                                       bool& missing_value);

} // namespace qorlum
