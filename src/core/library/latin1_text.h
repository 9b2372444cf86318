// Texts of the system are 8-bit characters (Latin-1); the outside world (JSON, the command
// line, manifests) speaks UTF-8. The two conversions between them.
#pragma once

#include <optional>
#include <string>

namespace qorlum {

// Each byte above 0x7F becomes the Latin-1 character of that value.
std::string latin1_to_utf8(const std::string& text);
// The reverse: nothing when a character lies beyond U+00FF (it has no 8-bit form) or the UTF-8
// is broken.
std::optional<std::string> utf8_to_latin1(const std::string& text);

} // namespace qorlum
