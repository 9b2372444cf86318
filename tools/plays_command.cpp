// qorlum-tool plays: the as-run log of the installation in DIR, the plays one a line or summed
// per message per local day, for a stretch of time typed as people type it (asrun/time_words.h).
// It reads the month files without a lock, so it reads the log of a running player too.
#include "channel_args.h"
#include "time_options.h"
#include "tool_args.h"
#include "tool_errors.h"
#include "tool_libraries.h"
#include "tool_registry.h"

#include "asrun/asrun_file.h"
#include "asrun/play_summary.h"
#include "text/markup_text.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <iostream>

namespace qorlum::tool {

namespace {

int plays_main(const command_args& a);

// The exclusion of --json and --csv is written once, on --json, and both printers depend on it.
// The handler checks neither the number of words nor this pair again, so a change to the row here
// changes what plays_main may assume.
const tool_command plays_cmd{command_row{
    "plays",
    {"plays DIR [--from TIME] [--to TIME] [--json|--csv] [--summary]"},
    "the as-run log: what the callers heard, and when",
    "Prints the plays of messages and music (and the silences: the output lost or not open) in the "
    "as-run log the player keeps in DIR/plays "
    "(one JSON line per play, a file per month), one a line: start, end, kind, name, how it "
    "ended (whole, stop, output lost, forced change: the output closed with audio queued) and "
    "the seconds heard. With --summary, per local day per message: plays, plays heard whole, "
    "minutes heard. TIME is 2027-01-05 (that day), 2027-01-05 09:00 (that minute), either "
    "followed by Z or UTC for UTC, today, yesterday, now, or -7d, -12h, -30m before now; local "
    "time otherwise. --from takes the start of what TIME names, --to its end, so --from "
    "2027-01-05 --to 2027-01-05 is that whole day. A play belongs to the time it started. It "
    "reads the log of a running player without disturbing it. Exit 0 when the log was read "
    "(also when no play falls in the stretch); 1 when DIR holds no as-run log or a line of it "
    "is no play; 2 for bad arguments.",
    {{"--from", "TIME", "the first plays to show (default: the oldest)"},
     {"--to", "TIME", "the last plays to show (default: now)"},
     {.flag = "--json",
      .help = "the plays as the log's own JSON lines (with --summary, a JSON line per day and "
              "message)",
      .type = value_type::none,
      .excludes = "--csv",
      .shapes_output = true},
     {.flag = "--csv",
      .help = "comma-separated values with a header line",
      .type = value_type::none,
      .shapes_output = true},
     {"--summary", "", "per local day per message: plays, heard whole, minutes heard",
      value_type::none}},
    {{.words = {{"DIR"}},
      .options = {"--from", "--to", "--json", "--csv", "--summary"},
      .local = plays_main}}}};

using nlohmann::json;

// Prints the plays in the order given. At most one of the two flags may be set: the header looks
// at `as_csv` while the loop looks at `as_json` first, so both together would put a CSV header
// above JSON lines.
void print_plays(const std::vector<play_record>& plays, bool as_json, bool as_csv) {
    if (as_csv) {
        // The header comes out even when there are no plays, so a reader of an empty stretch still
        // gets the columns. Its twelve names must stay in the order of the twelve fields written
        // in the loop.
        std::cout << "start,end,start_local,end_local,kind,id,name,slot,sequence,pack_note,ended,"
                     "heard_seconds\n";
    }
    for (const play_record& r : plays) {
        if (as_json) {
            std::cout << play_line(r) << '\n';
        } else if (as_csv) {
            // Name and pack note are free text and go through csv_field, since a comma in them
            // would otherwise start a new column. A play without a sequence leaves its field
            // empty: slot 4 then gives "4,,", and the later columns keep their places.
            std::cout << r.start << ',' << r.end << ',' << local_iso(r.start) << ','
                      << local_iso(r.end) << ',' << play_kind_name(r.kind) << ',' << r.id << ','
                      << csv_field(r.name) << ',' << r.slot << ','
                      << (r.sequence ? std::to_string(*r.sequence) : std::string()) << ','
                      << csv_field(r.pack_note) << ',' << play_end_name(r.ended) << ','
                      << one_decimal(r.heard_seconds) << '\n';
        } else {
            // The name column is filled for each play: the name if there is one, "-" for a silence
            // without a name, and otherwise the id, so a nameless play with id 12 shows as "id
            // 12".
            std::cout << local_iso(r.start) << '\t' << local_iso(r.end) << '\t'
                      << play_kind_name(r.kind) << '\t'
                      << (!r.name.empty()                ? r.name
                          : r.kind == play_kind::silence ? std::string("-")
                                                         : "id " + std::to_string(r.id))
                      << '\t' << play_end_name(r.ended) << '\t' << one_decimal(r.heard_seconds)
                      << " s heard\n";
        }
    }
}

void print_summary(const std::vector<day_count>& rows, bool as_json, bool as_csv) {
    if (as_csv) {
        std::cout << "day,id,name,plays,heard_whole,minutes_heard\n";
    } else if (!as_json) {
        std::cout << "day\tmessage\tplays\theard whole\tminutes heard\n";
    }
    for (const day_count& c : rows) {
        if (as_json) {
            // The minutes go through the one-decimal text and back, so they are a JSON number
            // rounded as in the other two forms: the text "12.3" becomes 12.3. An indent of -1
            // keeps each object on one line. With the `replace` handler, bytes of a name that are
            // not UTF-8 become replacement characters; the default handler would throw and end the
            // listing.
            std::cout << json{{"day", c.day},
                              {"id", c.id},
                              {"name", c.name},
                              {"plays", c.plays},
                              {"heard_whole", c.whole},
                              {"minutes_heard", std::stod(one_decimal(c.minutes_heard()))}}
                             .dump(-1, ' ', false, json::error_handler_t::replace)
                      << '\n';
        } else if (as_csv) {
            std::cout << c.day << ',' << c.id << ',' << csv_field(c.name) << ',' << c.plays << ','
                      << c.whole << ',' << one_decimal(c.minutes_heard()) << '\n';
        } else {
            // The table leaves out the message id, which the CSV and JSON forms carry; use one of
            // those to match rows to messages.
            std::cout << c.day << '\t' << c.name << '\t' << c.plays << '\t' << c.whole << '\t'
                      << one_decimal(c.minutes_heard()) << '\n';
        }
    }
}

// The row checked the words: one DIR, --json not with --csv.
int plays_main(const command_args& a) {
    const std::string& dir = a.words[0];
    if (!is_dir(dir)) {
        return fail(error_code::not_a_directory, quoted_input(dir));
    }
    // The clock is read once and handed over, so both ends of the stretch are reckoned from the
    // same moment. Without a stretch the command ends before it touches the log.
    const auto span = stretch_of(a, epoch_now());
    if (!span) {
        return exit_usage;
    }
    // Tested apart from the reading, so that an installation with no log folder exits with
    // `exit_none` and advice, while an existing log with no play in the stretch prints nothing or
    // just a header and exits with `exit_ok`.
    if (!is_dir(plays_folder(dir))) {
        fail_advised(error_code::unreadable_file,
                     quoted_input(dir) + " holds no as-run log yet (plays/); the player writes "
                                         "one line per play there as it plays");
        return exit_none;
    }
    const read_plays read = read_play_log(dir, span->from, span->to);
    if (a.has("--summary")) {
        print_summary(summarise(read.plays), a.has("--json"), a.has("--csv"));
    } else {
        print_plays(read.plays, a.has("--json"), a.has("--csv"));
    }
    // Problems are reported after the plays, so one unreadable month file does not hide what the
    // others hold. The status `fail` returns is dropped here; the last line decides the exit.
    for (const std::string& file : read.unreadable) {
        fail(error_code::unreadable_file, quoted_input(file));
    }
    // One message covers all the bad lines: three of them give a single line with the count 3.
    if (read.bad_lines > 0) {
        fail_advised(error_code::unreadable_file,
                     std::to_string(read.bad_lines) +
                         " lines of the as-run log are not plays and were left out (edited by "
                         "hand?)");
    }
    // The number of plays has no say in the status. 200 plays printed and one bad line still end
    // in `exit_none`, which tells a script that the listing has gaps.
    return read.unreadable.empty() && read.bad_lines == 0 ? exit_ok : exit_none;
}

} // namespace

} // namespace qorlum::tool
