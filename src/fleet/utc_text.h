// A time in seconds since 1970 as the fleet's lines show it: "2026-12-25 07:14:03 UTC".
#pragma once

#include <cstdint>
#include <string>

namespace qorlum::fleet {

std::string utc_text(std::int64_t epoch);

} // namespace qorlum::fleet
