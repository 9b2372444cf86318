/*
 * Carries the recent days' counts between a tally, a log and a report's JSON. A running tally and
 * a log replayed into a new tally both end in counts_of, so the two sources give counts of one
 * shape. Writing trusts its input, while reading tests each row before using it: one malformed row
 * refuses the lot, and some values that are merely too large or too small are cut to their limit.
 */
#include "fleet/report_counts.h"

#include <cmath>

namespace qorlum::fleet {

namespace {

constexpr std::size_t rows_max = 35 * 256; // the days a report carries, 256 messages a day
constexpr std::size_t name_max = 512;

// Tests the shape only, not the calendar. The length is compared first, which keeps s[4] and s[7]
// within the string.
bool is_day(const nlohmann::json& v) {
    if (!v.is_string()) {
        return false;
    }
    const std::string s = v.get<std::string>();
    return s.size() == 10 && s[4] == '-' && s[7] == '-' &&
           s.find_first_not_of("0123456789-") == std::string::npos;
}

// The parser stores a non-negative whole number as unsigned; the second half admits signed values
// that were set in code. 7 passes, -1 and 7.0 do not.
bool is_count(const nlohmann::json& v) {
    return v.is_number_unsigned() || (v.is_number_integer() && v.get<std::int64_t>() >= 0);
}

} // namespace

report_counts counts_of(const day_tally& recent) {
    return {recent.plays(), recent.silence()};
}

report_counts counts_from_log(const std::filesystem::path& installation, std::int64_t now) {
    day_tally t;
    for (const play_record& r :
         read_play_log(installation, first_recent_midnight(now), INT64_MAX).plays) {
        t.add(r);
    }
    return counts_of(t);
}

void write_counts(nlohmann::ordered_json& report, const report_counts& counts) {
    nlohmann::ordered_json plays = nlohmann::ordered_json::array();
    for (const day_count& c : counts.plays) {
        // Seconds go out to a tenth: 12.34 becomes 123.4, rounds to 123 and is written as 12.3, so
        // counts read back need not equal the ones written.
        plays.push_back({{"day", c.day},
                         {"id", c.id},
                         {"name", c.name},
                         {"plays", c.plays},
                         {"whole", c.whole},
                         {"heard_seconds", std::round(c.heard_seconds * 10) / 10}});
    }
    nlohmann::ordered_json silence = nlohmann::ordered_json::array();
    for (const silent_day& d : counts.silence) {
        silence.push_back({{"day", d.day}, {"seconds", d.seconds}});
    }
    report["plays"] = std::move(plays);
    report["silence"] = std::move(silence);
}

result<report_counts> read_counts(const nlohmann::json& report) {
    report_counts out;
    const nlohmann::json plays = report.value("plays", nlohmann::json::array());
    const nlohmann::json silence = report.value("silence", nlohmann::json::array());
    if (!plays.is_array() || !silence.is_array() || plays.size() > rows_max ||
        silence.size() > rows_max) {
        return fleet_error{error_code::bad_channel,
                           "\"plays\" or \"silence\" is not a list of the recent days"};
    }
    for (const auto& row : plays) {
        // value() throws on anything but an object, hence the order. A missing field reads as null
        // and fails the same test as one of the wrong type.
        if (!row.is_object() || !is_day(row.value("day", nlohmann::json())) ||
            !is_count(row.value("id", nlohmann::json())) ||
            !row.value("name", nlohmann::json()).is_string() ||
            !is_count(row.value("plays", nlohmann::json())) ||
            !is_count(row.value("whole", nlohmann::json())) ||
            !row.value("heard_seconds", nlohmann::json()).is_number()) {
            return fleet_error{error_code::bad_channel,
                               "a row of \"plays\" is not a day's count of a message"};
        }
        day_count c;
        c.day = row["day"].get<std::string>();
        c.id = static_cast<std::uint32_t>(row["id"].get<std::uint64_t>());
        c.name = row["name"].get<std::string>().substr(0, name_max);
        c.plays = row["plays"].get<std::uint64_t>();
        // Needs c.plays set first, as no more plays can be whole than there were: 3 plays with 5
        // whole reads as 3 whole.
        c.whole = std::min(row["whole"].get<std::uint64_t>(), c.plays);
        c.heard_seconds = std::max(row["heard_seconds"].get<double>(), 0.0);
        out.plays.push_back(std::move(c));
    }
    for (const auto& row : silence) {
        if (!row.is_object() || !is_day(row.value("day", nlohmann::json())) ||
            !is_count(row.value("seconds", nlohmann::json()))) {
            return fleet_error{error_code::bad_channel,
                               "a row of \"silence\" is not a day's silent seconds"};
        }
        // The limit is 90000 seconds, the 25 hours of a local day on which the clocks go back.
        out.silence.push_back(
            {row["day"].get<std::string>(),
             std::min<std::int64_t>(row["seconds"].get<std::int64_t>(), 86400 + 3600)});
    }
    return out;
}

} // namespace qorlum::fleet
