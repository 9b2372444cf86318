// The studio's sum of what played in its shops: from the reports in a directory, per shop and
// message the plays, the plays heard whole and the seconds heard over a stretch of local days
// (each shop's own days, as its report gives them), and per shop the seconds of silence.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace qorlum::fleet {

struct shop_message_plays {
    std::string shop; // the shop's name as its report gives it
    std::string player_id;
    std::uint32_t id = 0;
    std::string name;
    std::uint64_t plays = 0;
    std::uint64_t whole = 0;
    double heard_seconds = 0;
};

struct shop_silence {
    std::string shop;
    std::string player_id;
    std::int64_t seconds = 0;
    std::vector<std::pair<std::string, std::int64_t>> days; // the days with silence
};

struct fleet_plays {
    std::vector<shop_message_plays> rows; // by shop, then message name
    std::vector<shop_silence> silence;    // every shop, in the same order
    std::vector<std::string> unreadable;  // reports that do not parse, one line each
};

// The sums over the days from `first_day` to `last_day` ("2027-01-05"), both included.
fleet_plays read_fleet_plays(const std::filesystem::path& dir, const std::string& first_day,
                             const std::string& last_day);

} // namespace qorlum::fleet
