// Records, tables and state blocks as JSON, with the field names of the state file.
#pragma once

#include "library/latin1_text.h"
#include "library/records.h"
#include "library/state_blocks.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace qorlum {

nlohmann::json to_json(const mes_blk& r);
nlohmann::json to_json(const mus_blk& r);
nlohmann::json to_json(const settings_block& b);
nlohmann::json to_json(const pack_info_block& b);
nlohmann::json to_json(const reminder_block& b);
nlohmann::json to_json(const load_source_block& b);

} // namespace qorlum
