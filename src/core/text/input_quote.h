// User input inside an error line: in double quotes, at most 60 of its characters (a UTF-8
// sequence counts as one and is never split; a cut ends in "..."), with control characters and
// bytes that are no UTF-8 written as \xNN, so an error stays one readable line whatever an
// argument or a manifest holds.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qorlum {

inline constexpr std::size_t quoted_input_limit = 60;

std::string quoted_input(std::string_view text);

// The same without the quotes, for paths and names an error line already frames.
std::string clipped_input(std::string_view text);

} // namespace qorlum
