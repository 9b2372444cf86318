#include "fleet_plays_command.h"

#include "channel_args.h"
#include "time_options.h"
#include "tool_args.h"
#include "tool_errors.h"
#include "tool_registry.h"

#include "asrun/play_summary.h"
#include "fleet/fleet_plays.h"
#include "text/command_words.h"

#include <cstdio>
#include <iostream>

namespace qorlum::tool {

namespace {

std::string csv_field(const std::string& s) {
    if (s.find_first_of(",\"\n\r") == std::string::npos) {
        return s;
    }
    std::string out = "\"";
    for (char c : s) {
        out += c;
        if (c == '"') {
            out += '"';
        }
    }
    return out + '"';
}

std::string minutes(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", seconds / 60);
    return text;
}

} // namespace

// The row checked the words: one REPORT_DIR.
int fleet_plays_main(const command_args& a) {
    const std::string& dir = a.words[0];
    if (!is_dir(dir)) {
        return fail(tool_error::not_a_directory, quoted_input(dir));
    }
    const auto span = stretch_of(a, epoch_now());
    if (!span) {
        return exit_usage;
    }
    // The shops' own local days that the stretch touches, in this machine's time zone.
    const std::string first = span->from > 0 ? local_day(span->from) : std::string("0000-00-00");
    const std::string last = local_day(span->to - 1);
    const fleet::fleet_plays sums = fleet::read_fleet_plays(dir, first, last);
    if (a.has("--csv")) {
        std::cout << "shop,player_id,id,message,plays,heard_whole,minutes_heard\n";
        for (const auto& r : sums.rows) {
            std::cout << csv_field(r.shop) << ',' << r.player_id << ',' << r.id << ','
                      << csv_field(r.name) << ',' << r.plays << ',' << r.whole << ','
                      << minutes(r.heard_seconds) << '\n';
        }
    } else {
        std::cout << "shop\tmessage\tplays\theard whole\tminutes heard\n";
        for (const auto& r : sums.rows) {
            std::cout << r.shop << '\t' << r.name << '\t' << r.plays << '\t' << r.whole << '\t'
                      << minutes(r.heard_seconds) << '\n';
        }
        for (const auto& s : sums.silence) {
            if (s.seconds > 0) {
                std::cout << s.shop << "\tsilent for " << s.seconds << " s on " << s.days.size()
                          << (s.days.size() == 1 ? " day\n" : " days\n");
            }
        }
    }
    for (const std::string& bad : sums.unreadable) {
        fail(tool_error::unreadable_file, quoted_input(bad));
    }
    if (sums.silence.empty()) {
        fail_advised(tool_error::unreadable_file,
                     quoted_input(dir) + " holds no shop's report yet");
        return exit_none;
    }
    return sums.unreadable.empty() ? exit_ok : exit_none;
}

} // namespace qorlum::tool
