// Records, tables and state blocks as JSON, with the field names of the state file.
#pragma once

#include "library/records.h"
#include "library/state_blocks.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace qorlum::tool {

nlohmann::json to_json(const mes_blk& r);
nlohmann::json to_json(const mus_blk& r);
nlohmann::json to_json(const settings_block& b);
nlohmann::json to_json(const pack_info_block& b);
nlohmann::json to_json(const reminder_block& b);
nlohmann::json to_json(const load_source_block& b);

// Texts of the system are 8-bit characters; JSON wants UTF-8, so each byte above 0x7F is
// written as the Latin-1 character of that value.
std::string latin1_to_utf8(const std::string& text);
// The reverse, for texts given on the command line or in a manifest: nothing when a character
// lies beyond U+00FF (it has no 8-bit form) or the UTF-8 is broken.
std::optional<std::string> utf8_to_latin1(const std::string& text);

} // namespace qorlum::tool
