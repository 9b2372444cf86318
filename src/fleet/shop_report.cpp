/*
 * Turns a shop's report into JSON and back, and gathers a directory of reports into one sorted
 * view. read_fleet goes through the reports twice: the first pass parses each file and decides
 * whether it is believed, the second works out who is behind or silent and writes the lines. The
 * passes cannot be merged, because the newest sequence may have to be taken from the believed
 * reports before any shop can be compared with it.
 */
#include "fleet/shop_report.h"

#include "fleet/file_digest.h"
#include "fleet/utc_text.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace qorlum::fleet {

namespace {

constexpr std::size_t text_max = 512;
constexpr std::size_t reports_max = 100000;

// A text of a report, shown on one line of the view: control characters become spaces.
std::string shown(std::string s) {
    // The cast matters where char is signed: the bytes of a UTF-8 letter such as 0xC3 would be
    // negative, count as below 0x20 and be blanked.
    std::replace_if(
        s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }, ' ');
    return s;
}

// What plays, in quotes. Built by appending: GCC 12 warns (-Wrestrict, wrongly) on a literal +
// string in the middle of the view's line.
std::string quoted_name(const std::string& s) {
    std::string out = "\"";
    out += shown(s);
    out += '"';
    return out;
}

} // namespace

std::string report_text(const shop_report& r) {
    nlohmann::ordered_json j;
    j["player_id"] = r.player_id;
    j["installation"] = r.installation;
    // Left out when empty, and parse_report reads a missing name as empty, so the field survives
    // the round trip.
    if (!r.name.empty()) {
        j["name"] = r.name;
    }
    j["applied_sequence"] = r.applied_sequence;
    j["playing"] = r.playing;
    j["last_error"] = r.last_error;
    j["time"] = r.time;
    j["every"] = r.every;
    write_counts(j, r.counts);
    return j.dump(2) + "\n";
}

result<shop_report> parse_report(std::string_view text) {
    // Comes before the parse, so the work and memory spent on one report stay bounded.
    if (text.size() > report_size_max) {
        return fleet_error{error_code::bad_channel, "larger than a report can be"};
    }
    const auto j = nlohmann::json::parse(text, nullptr, false);
    if (!j.is_object()) {
        return fleet_error{error_code::bad_channel, "not a JSON object"};
    }
    shop_report r;
    // All four keys must be present, though their texts may be empty here. The limit counts bytes,
    // not letters.
    for (auto [key, field] :
         {std::pair{"player_id", &r.player_id}, std::pair{"installation", &r.installation},
          std::pair{"playing", &r.playing}, std::pair{"last_error", &r.last_error}}) {
        if (!j.contains(key) || !j[key].is_string() ||
            j[key].get<std::string>().size() > text_max) {
            return fleet_error{error_code::bad_channel,
                               std::string("\"") + key + "\" is not a short text"};
        }
        *field = j[key].get<std::string>();
    }
    if (j.contains("name")) { // reports of older players have none
        if (!j["name"].is_string() || j["name"].get<std::string>().size() > text_max) {
            return fleet_error{error_code::bad_channel, "\"name\" is not a short text"};
        }
        r.name = j["name"].get<std::string>();
    }
    // Lower-case digits only. The number of digits is not fixed here, which is why the view cuts
    // the id before showing it.
    if (r.player_id.empty() ||
        r.player_id.find_first_not_of("0123456789abcdef") != std::string::npos) {
        return fleet_error{error_code::bad_channel, "\"player_id\" is not hex digits"};
    }
    if (!j.contains("applied_sequence") || !j["applied_sequence"].is_number_unsigned() ||
        !j.contains("time") || !j["time"].is_number_integer() || !j.contains("every") ||
        !j["every"].is_number_integer()) {
        return fleet_error{error_code::bad_channel,
                           "\"applied_sequence\", \"time\" or \"every\" is not a whole number"};
    }
    r.applied_sequence = j["applied_sequence"].get<std::uint64_t>();
    r.time = j["time"].get<std::int64_t>();
    // An interval of 0 becomes 1, and the upper end is 366 days. The silence test in read_fleet
    // multiplies this by three, which cannot overflow within these bounds.
    r.every = std::clamp<std::int64_t>(j["every"].get<std::int64_t>(), 1, 366 * 86400);
    auto counts = read_counts(j);
    if (auto* e = error_of(counts)) {
        return *e;
    }
    r.counts = std::move(std::get<report_counts>(counts));
    return r;
}

// An unreadable file is trouble even when the shops that could be read are fine. Untrusted reports
// count through their reason, since read_fleet clears their other flags.
bool fleet_view::trouble() const {
    return !unreadable.empty() || std::any_of(shops.begin(), shops.end(), [](const shop_line& s) {
        return s.behind || s.silent || !s.untrusted.empty() || !s.report.last_error.empty();
    });
}

fleet_view read_fleet(const std::filesystem::path& dir, std::uint64_t newest, std::int64_t now,
                      const report_judge& judge,
                      const std::function<bool(const std::string&)>& takes_newest) {
    fleet_view view;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
        // Believed, untrusted and unreadable reports all count towards the limit; files skipped by
        // name do not. Past it the rest of the directory is left out.
        if (view.shops.size() + view.unreadable.size() >= reports_max) {
            break;
        }
        const std::string name = e.path().filename().string();
        if (!name.ends_with(".json") || name == "channel.json") {
            continue;
        }
        const auto text = read_small_file(e.path(), report_size_max);
        auto parsed =
            text ? parse_report(*text)
                 : result<shop_report>(fleet_error{error_code::unreadable_file, "unreadable"});
        if (auto* err = error_of(parsed)) {
            view.unreadable.push_back(name + ": " + err->what);
            continue;
        }
        shop_line line{std::get<shop_report>(parsed), false, false, {}, {}};
        // r points into line, so it must not be used once line has been moved into the view.
        const shop_report& r = line.report;
        // The first reason found is kept. The judge comes last and is asked only about reports
        // that passed the other tests.
        if (name != r.player_id + ".json") {
            line.untrusted = "it names another player id than its file";
        } else if (r.time > now + report_ahead_max) {
            // Exactly 10 minutes ahead is still accepted; a report 900 seconds ahead is "dated 15
            // min ahead".
            line.untrusted = "dated " + std::to_string((r.time - now) / 60) + " min ahead";
        } else if (newest != 0 && r.applied_sequence > newest) {
            // A newest of 0 means the channel's sequence is not known, and then no sequence is too
            // high.
            line.untrusted =
                "sequence " + std::to_string(r.applied_sequence) + " was never published";
        } else if (judge) {
            line.untrusted = judge(name, *text, r);
        }
        view.shops.push_back(std::move(line));
    }
    // Untrusted reports have no say: with believed shops at 7 and 9 and an untrusted one at 50,
    // the newest is 9 and only the shop at 7 can be behind.
    if (newest == 0) {
        for (const auto& s : view.shops) {
            if (s.untrusted.empty()) {
                newest = std::max(newest, s.report.applied_sequence);
            }
        }
    }
    view.newest = newest;
    // The label comes first, so shops without one lead the list. The installation and then the
    // player id break ties, which keeps the order independent of the directory's.
    std::sort(view.shops.begin(), view.shops.end(), [](const shop_line& a, const shop_line& b) {
        return std::tie(a.report.name, a.report.installation, a.report.player_id) <
               std::tie(b.report.name, b.report.installation, b.report.player_id);
    });
    for (auto& s : view.shops) {
        const shop_report& r = s.report;
        s.behind = r.applied_sequence < newest && (!takes_newest || takes_newest(r.player_id));
        // With an interval of 300 seconds a shop is silent from 901 seconds on, not yet at 900.
        s.silent = now - r.time > 3 * r.every;
        // Each part brings its own leading "; ", so the whole can follow the line directly, and an
        // empty text means the shop is ok.
        std::string trouble;
        if (s.behind) {
            trouble += "; behind (" + std::to_string(newest) + " is out)";
        }
        if (s.silent) {
            trouble += "; silent for " + std::to_string((now - r.time) / 60) + " min";
        }
        if (!r.last_error.empty()) {
            trouble += "; " + shown(r.last_error);
        }
        // Has to follow the flags above, which were worked out from the report's own claims.
        if (!s.untrusted.empty()) {
            // Nothing it says is believed: not its sequence, not its time, not its trouble.
            s.behind = false;
            s.silent = false;
            s.text = shown(r.player_id.substr(0, 32)) + ": untrusted report (" + s.untrusted + ")";
            continue;
        }
        // Falls back from the label to the installation, then to the whole player id. The first 8
        // digits are added in any case, to help tell apart shops that share a label.
        const std::string& label = !r.name.empty() ? r.name : r.installation;
        s.text = shown(label.empty() ? r.player_id : label) + " (" + r.player_id.substr(0, 8) +
                 "): sequence " + std::to_string(r.applied_sequence) + ", seen " +
                 utc_text(r.time) + ", playing " +
                 (r.playing.empty() ? std::string("nothing") : quoted_name(r.playing)) +
                 (trouble.empty() ? std::string("; ok") : trouble);
    }
    return view;
}

} // namespace qorlum::fleet
