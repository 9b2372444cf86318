// A time as the tools print it for people: the local "YYYY-MM-DD HH:MM:SS".
#pragma once

#include <cstdint>
#include <string>

namespace qorlum::cli {

// "?" for a time the C library cannot break down.
std::string local_time_text(std::int64_t epoch);

} // namespace qorlum::cli
