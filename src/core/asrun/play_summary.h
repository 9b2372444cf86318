// Reading the as-run log: the plays of a stretch of time from the month files, and their sum
// per message per local day. It opens the files for reading only and takes no lock, so it reads
// the log of a running player without disturbing it; a last line the player is still writing
// (no newline yet) is left for the next read, and a line that is no play is counted, not read.
#pragma once

#include "asrun/play_record.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <tuple>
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

struct silent_day {
    std::string day;
    std::int64_t seconds = 0;
    friend bool operator==(const silent_day&, const silent_day&) = default;
};

// The message plays per local day and message, and the silent seconds per local day, added up
// one play at a time: the summary of a read, and the running player's recent days.
class day_tally {
public:
    void add(const play_record& r);
    // Forgets the days before `first_day` ("2027-01-05").
    void forget_before(const std::string& first_day);
    // In day order, then by id and name.
    std::vector<day_count> plays() const;
    std::vector<silent_day> silence() const;

private:
    std::map<std::tuple<std::string, std::uint32_t, std::string>, day_count> plays_;
    std::map<std::string, std::int64_t> silence_;
};

// The message plays summed per local day and message (by id, then name), in day order.
std::vector<day_count> summarise(const std::vector<play_record>& plays);

// The silences summed per local day, a silence over midnight split at it, in day order.
std::vector<silent_day> silence_by_day(const std::vector<play_record>& plays);

// "2027-01-05": the local day of `t`.
std::string local_day(std::int64_t t);

// The days a shop's report carries, today included, and the first of them on the day of `now`.
inline constexpr int recent_days = 35;
std::string first_recent_day(std::int64_t now);
// The local midnight that begins that first day.
std::int64_t first_recent_midnight(std::int64_t now);

} // namespace qorlum
