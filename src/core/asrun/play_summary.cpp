/*
 * Reads plays back from the month files and counts them by local day. read_play_log() goes through
 * the files in time order and keeps the plays of a span; day_tally sums messages by day, id and
 * name, and silences by day. summarise() and silence_by_day() run a list through a fresh tally.
 * Days are "YYYY-MM-DD" strings, whose text order is their time order, and the tally relies on
 * that when it forgets old ones.
 */
#include "asrun/play_summary.h"

#include "asrun/asrun_file.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <map>
#include <sstream>
#include <tuple>

namespace qorlum {

namespace {

// The month files in name order ("2027-01.jsonl" sorts by time).
std::vector<std::filesystem::path> month_files(const std::filesystem::path& dir) {
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    // A folder that is not there yet sets the error code and gives an empty list, not an
    // exception.
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
        if (is_month_file_name(entry.path().filename().string())) {
            files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace

std::string local_day(std::int64_t t) {
    const auto at = static_cast<std::time_t>(t);
    std::tm tm{};
    if (::localtime_r(&at, &tm) == nullptr) {
        return "?";
    }
    std::array<char, 16> text{};
    std::snprintf(text.data(), text.size(), "%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday);
    return text.data();
}

std::int64_t first_recent_midnight(std::int64_t now) {
    const auto at = static_cast<std::time_t>(now);
    std::tm tm{};
    ::localtime_r(&at, &tm);
    // The day may fall to zero or below; mktime() carries it into the month before, so 0 March is
    // the last day of February.
    tm.tm_mday -= recent_days - 1;
    tm.tm_hour = tm.tm_min = tm.tm_sec = 0;
    // Lets mktime() find out whether summer time holds on that day, which may differ from today.
    // Counting back in steps of 86400 seconds would miss midnight across a clock change.
    tm.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&tm));
}

std::string first_recent_day(std::int64_t now) {
    return local_day(first_recent_midnight(now));
}

read_plays read_play_log(const std::filesystem::path& installation, std::int64_t from,
                         std::int64_t to) {
    read_plays out;
    for (const auto& file : month_files(plays_folder(installation))) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream bytes;
        // Copying an empty file also sets the fail state, as no character was inserted, so the
        // size tells it apart from one that cannot be read.
        if (!(in && bytes << in.rdbuf())) {
            if (std::filesystem::file_size(file) != 0) {
                out.unreadable.push_back(file.string());
            }
            continue;
        }
        const std::string text = bytes.str();
        std::size_t at = 0;
        // Only text ended by a newline is taken as a line. A tail still being written is passed
        // over and not counted as bad.
        for (std::size_t nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1) {
            const std::string_view line(text.data() + at, nl - at);
            const auto r = read_play_line(line);
            if (!r) {
                // The span includes `from` and excludes `to`, so adjoining spans never count a
                // play twice.
                ++out.bad_lines;
            } else if (r->start >= from && r->start < to) {
                out.plays.push_back(*r);
            }
        }
    }
    return out;
}

void day_tally::add(const play_record& r) {
    if (r.kind == play_kind::message) {
        const std::string day = local_day(r.start);
        // The name is part of the key: a message renamed during the day gets a count of its own
        // for each name.
        day_count& c = plays_[{day, r.id, r.name}];
        c.day = day;
        c.id = r.id;
        c.name = r.name;
        ++c.plays;
        c.whole += r.heard_whole() ? 1 : 0;
        c.heard_seconds += r.heard_seconds;
        return;
    }
    // Music is left out of the tally.
    if (r.kind != play_kind::silence) {
        return;
    }
    // A silence over midnight counts on each day for its part of it.
    for (std::int64_t t = r.start; t < r.end;) {
        const auto at = static_cast<std::time_t>(t);
        std::tm tm{};
        ::localtime_r(&at, &tm);
        tm.tm_mday += 1;
        tm.tm_hour = tm.tm_min = tm.tm_sec = 0;
        tm.tm_isdst = -1;
        const std::int64_t next = std::mktime(&tm);
        // Each pass ends at the next local midnight or at the end of the silence. From 23:50 to
        // 00:20 the first day gets 600 seconds and the next 1200. Should mktime() give no later
        // time, the rest goes to the current day and the loop still ends.
        const std::int64_t until = next > t ? std::min(next, r.end) : r.end;
        silence_[local_day(t)] += until - t;
        t = until;
    }
}

void day_tally::forget_before(const std::string& first_day) {
    // Id 0 with an empty name is the lowest key a day can have, so everything of `first_day`
    // itself stays.
    plays_.erase(plays_.begin(), plays_.lower_bound({first_day, 0, std::string()}));
    silence_.erase(silence_.begin(), silence_.lower_bound(first_day));
}

std::vector<day_count> day_tally::plays() const {
    std::vector<day_count> out;
    out.reserve(plays_.size());
    for (const auto& [key, c] : plays_) {
        out.push_back(c);
    }
    return out;
}

std::vector<silent_day> day_tally::silence() const {
    std::vector<silent_day> out;
    for (const auto& [day, seconds] : silence_) {
        out.push_back({day, seconds});
    }
    return out;
}

std::vector<day_count> summarise(const std::vector<play_record>& plays) {
    day_tally t;
    for (const play_record& r : plays) {
        if (r.kind == play_kind::message) {
            t.add(r);
        }
    }
    return t.plays();
}

std::vector<silent_day> silence_by_day(const std::vector<play_record>& plays) {
    day_tally t;
    for (const play_record& r : plays) {
        if (r.kind == play_kind::silence) {
            t.add(r);
        }
    }
    return t.silence();
}

} // namespace qorlum
