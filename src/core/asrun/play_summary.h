// Reading the as-run log: the plays of a stretch of time from the month files, and their sum
// per message per local day. It opens the files for reading only and takes no lock, so it reads
// the log of a running player without disturbing it; a last line the player is still writing
// (no newline yet) is left for the next read, and a line that is no play is counted, not read.
#pragma once

#include "asrun/play_record.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace qorlum {

struct read_plays {
    std::vector<play_record> plays;      // in the order of the files and their lines
    std::size_t bad_lines = 0;           // lines that are not plays
    std::vector<std::string> unreadable; // files that could not be read
};

// The plays that started in [from, to) in the installation's log.
read_plays read_play_log(const std::filesystem::path& installation, std::int64_t from,
                         std::int64_t to);

struct day_count {
    std::string day; // "2027-01-05", the local day the plays started
    std::uint32_t id = 0;
    std::string name;
    std::uint64_t plays = 0;
    std::uint64_t whole = 0; // heard whole
    double heard_seconds = 0;

    double minutes_heard() const { return heard_seconds / 60; }
    friend bool operator==(const day_count&, const day_count&) = default;
};

// The message plays summed per local day and message (by id, then name), in day order.
std::vector<day_count> summarise(const std::vector<play_record>& plays);

struct silent_day {
    std::string day;
    std::int64_t seconds = 0;
    friend bool operator==(const silent_day&, const silent_day&) = default;
};

// The silences summed per local day, a silence over midnight split at it, in day order.
std::vector<silent_day> silence_by_day(const std::vector<play_record>& plays);

// "2027-01-05": the local day of `t`.
std::string local_day(std::int64_t t);

} // namespace qorlum
