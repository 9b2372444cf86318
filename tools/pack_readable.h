// Readable values beside the raw ones in `pack inspect`: times as local dates and times,
// weekdays by name, the daily window as times of day, the days of the year as "MM-DD". The raw
// fields stay as they are, so a script reading them is not disturbed.
#pragma once

#include "library/records.h"
#include "library/state_blocks.h"
#include "tool_libraries.h"

#include <nlohmann/json.hpp>

#include <vector>

namespace qorlum::tool {

nlohmann::json readable(const mes_blk& r);
nlohmann::json readable(const mus_blk& r);
nlohmann::json readable(const reminder_block& b);

template <class T> nlohmann::json readable_list(const std::vector<T>& entries) {
    nlohmann::json a = nlohmann::json::array();
    for (const T& e : entries) {
        a.push_back(readable(e));
    }
    return a;
}

// "IMMEDIATE" (0), "NEVER" (2147483647) or the local "YYYY-MM-DDTHH:MM:SS" with the weekday.
std::string time_text(std::int32_t t);

} // namespace qorlum::tool
