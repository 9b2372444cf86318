// qorlum-tool fleet: the studio's view of its
// shops from the reports they put into REPORT_DIR, one line per shop. Exit 0 when every shop
// plays the newest sequence and reported within three of its intervals; 1 when one is behind,
// silent or failing, or a report cannot be read; 2 for bad arguments.
#include "channel_args.h"
#include "fleet_plays_command.h"
#include "tool_args.h"
#include "tool_errors.h"
#include "tool_registry.h"

#include "fleet/channel_publish.h"
#include "fleet/file_digest.h"
#include "fleet/fleet_keys.h"
#include "fleet/minisign.h"
#include "fleet/shop_report.h"
#include "text/command_words.h"
#include "tool_libraries.h"

#include <functional>
#include <iostream>
#include <map>

namespace qorlum::tool {

namespace {

// The row below stores these two as its handlers and they are defined further down, so they have
// to be declared before it.
int fleet_main(const command_args& a);
int enroll_main(const command_args& a);

// 2^40 seconds, 1099511627776, is about 34,800 years after 1970. It bounds --now and leaves the
// 64-bit seconds plenty of room for sums and differences.
constexpr std::int64_t latest_epoch = std::int64_t{1} << 40;

// One row holds all five forms. The options are described once in a shared list, and each form
// names the ones it takes, so --month is refused for a plain fleet REPORT_DIR. The last form has
// no word of its own and is the plain view. A new option needs both its description and an entry
// in the form that reads it. --month and --out are marked required, and fleet_report_main relies
// on that when it reads them without a check.
const tool_command fleet_cmd{command_row{
    "fleet",
    {"fleet REPORT_DIR [--channel CHANNEL_DIR] [--now TIME] [--keys FILE]",
     "fleet enroll REPORT_DIR PLAYER_ID KEY [--keys FILE]",
     "fleet plays REPORT_DIR [--from TIME] [--to TIME] [--csv]",
     "fleet report REPORT_DIR --month 2027-01 --out report.html", "fleet metrics REPORT_DIR"},
    "the studio's view of its shops",
    "Prints one line per shop from the reports in REPORT_DIR: its name, applied sequence, when "
    "it was last heard of, what it plays and its trouble, then a summary. Exit 0 when every "
    "shop has the newest sequence (the channel's, or else the highest reported) and reported "
    "within three of its intervals; 1 when one is behind, silent or failing, or a report is "
    "untrusted. Every report is signed by its shop's own key: the first signed report of a "
    "player id enrols its key in the studio's list (--keys, by default one file per "
    "REPORT_DIR under $XDG_STATE_HOME/qorlum), and a report that is unsigned, whose "
    "signature does not hold, that is signed by another key, dated more than 10 minutes "
    "ahead, or claims a sequence the channel never published is shown as an untrusted report, "
    "never ok, and counts for nothing. enroll puts a shop's key (the line subscribe printed) "
    "in the list beforehand; a player id already enrolled with another key is refused. fleet "
    "plays adds up the counts the reports carry (per local day, for each shop's last 35 days) "
    "per shop and message over the days from --from to --to (as qorlum-tool plays takes them; "
    "default: all the reports hold): plays, plays heard whole, minutes heard, then each shop's "
    "silence; a report that did not arrive loses nothing, as the next one carries the same days "
    "again. fleet report writes the month's page for the studio's client: one self-contained "
    "HTML file (nothing fetched, prints on A4) with every shop, each message's plays and "
    "minutes heard, the days with silence and how long, and the shops that did not report; "
    "make it in the first days of the next month, while the reports still carry the whole "
    "month. fleet metrics prints each shop in the Prometheus text format from its last report: "
    "qorlum_shop_up, qorlum_shop_behind, qorlum_shop_applied_sequence, "
    "qorlum_shop_last_report_timestamp_seconds, qorlum_shop_report_interval_seconds, "
    "qorlum_shop_check_failing, qorlum_shop_silent_seconds_today and qorlum_shop_plays_today "
    "by message.",
    {{"--channel", "CHANNEL_DIR", "the channel whose sequence the shops must have"},
     {"--now", "TIME", "the clock to judge silence by (default: now)", value_type::time, 0,
      latest_epoch},
     {"--keys", "FILE", "the studio's list of its shops' report keys"},
     {"--from", "TIME", "fleet plays: the first day to add up (default: the oldest)"},
     {"--to", "TIME", "fleet plays: the last day to add up (default: today)"},
     {"--csv", "", "fleet plays: comma-separated values with a header line", value_type::none},
     {.flag = "--month", .value = "YYYY-MM", .help = "fleet report: the month", .required = true},
     {.flag = "--out",
      .value = "FILE",
      .help = "fleet report: the HTML file to write",
      .required = true}},
    {{.word = "plays",
      .words = {{"REPORT_DIR"}},
      .options = {"--from", "--to", "--csv"},
      .local = fleet_plays_main},
     {.word = "metrics", .words = {{"REPORT_DIR"}}, .local = fleet_metrics_main},
     {.word = "report",
      .words = {{"REPORT_DIR"}},
      .options = {"--month", "--out"},
      .local = fleet_report_main},
     {.word = "enroll",
      .words = {{"REPORT_DIR"}, {"PLAYER_ID"}, {"KEY"}},
      .options = {"--keys"},
      .local = enroll_main},
     {.words = {{"REPORT_DIR"}},
      .options = {"--channel", "--now", "--keys"},
      .local = fleet_main}}}};

// The studio's list of report keys for `report_dir`, and where it is kept; nothing (the line
// printed) when it cannot be read.
struct key_list {
    // Kept beside the keys so that a caller saves to the very file the list was loaded from.
    std::filesystem::path file;
    // From player id to key line. The lines are compared as text, so each must be in the form
    // public_key_line writes.
    fleet::known_keys keys;
};
// Only loads: a caller that changes the keys must save them itself. Each failure has printed its
// line before nothing is returned, so callers just end with exit_usage.
std::optional<key_list> open_key_list(const command_args& a, const std::string& report_dir) {
    const auto given = a.text("--keys");
    // The given path is wrapped in an optional so that both branches have one type.
    const auto file =
        given ? std::optional<std::filesystem::path>(*given) : fleet::default_keys_file(report_dir);
    // Only the default can be missing here, since a path from --keys always fills the optional.
    if (!file) {
        fail_advised(error_code::unreadable_file,
                     "neither $XDG_STATE_HOME nor $HOME is set; give --keys FILE");
        return std::nullopt;
    }
    auto keys = fleet::load_known_keys(*file);
    if (auto* e = fleet::error_of(keys)) {
        fail_advised(e->code, e->what);
        return std::nullopt;
    }
    return key_list{*file, std::get<fleet::known_keys>(keys)};
}

// The row checked the words: REPORT_DIR, PLAYER_ID and KEY (the key line, or its file).
int enroll_main(const command_args& a) {
    const std::vector<std::string>& args = a.words;
    if (!is_dir(args[0])) {
        return fail(error_code::no_such_directory, quoted_input(args[0]) + " (the reports)");
    }
    const std::string& id = args[1];
    // The id is the key of the list and is matched as exact text, so only one spelling is let in:
    // 31 digits, or 32 with a capital A among them, are refused before any file is opened.
    if (id.size() != 32 || id.find_first_not_of("0123456789abcdef") != std::string::npos) {
        return fail(error_code::bad_value,
                    quoted_input(id) + ": a player id is the 32 hex digits subscribe printed");
    }
    // KEY is first read as the key itself and taken for a file name only when that fails, so a
    // valid key never touches the disk.
    auto key = fleet::parse_public_key(args[2]);
    if (fleet::error_of(key)) {
        // When no such file can be read, the error of the first parse stays in place and is the
        // one reported below. When the file is read, its own parse result replaces that error.
        if (const auto text = fleet::read_small_file(args[2], 8192)) {
            key = fleet::parse_public_key(*text);
        }
    }
    if (auto* e = fleet::error_of(key)) {
        return fail(error_code::bad_value, quoted_input(args[2]) + ": " + e->what);
    }
    auto list = open_key_list(a, args[0]);
    if (!list) {
        return exit_usage;
    }
    // Written anew from the parsed key, not copied from the argument, so a key given as a file and
    // the same key typed out compare equal.
    const std::string line = fleet::public_key_line(std::get<fleet::public_key>(key));
    // Enrolling the same key again passes and leaves the entry as it was. Another key is refused
    // before the list is changed, so a shop's key can't be swapped by a second enroll.
    if (const auto had = list->keys.find(id); had != list->keys.end() && had->second != line) {
        return fail_advised(error_code::file_exists,
                            "player " + id + " is enrolled with another key in " +
                                quoted_input(list->file.string()) +
                                "; remove its entry there first if the shop's key was replaced");
    }
    list->keys[id] = line;
    // The list in memory is lost on exit, so the success line below may be printed only after this
    // save.
    if (!fleet::save_known_keys(list->file, list->keys)) {
        return fail(error_code::unwritable_file, quoted_input(list->file.string()));
    }
    std::cout << "player " << id << " enrolled with key " << line << " in " << list->file.string()
              << '\n';
    return exit_ok;
}

// The rollout of the channel's sequence and how many believed shops are live on each sequence,
// newest first.
void print_rollout(const fleet::channel_index& index, const fleet::fleet_view& view) {
    // Sorted by falling sequence, which gives the newest-first order of the line: 12, then 11,
    // then 9.
    std::map<std::uint64_t, std::size_t, std::greater<>> live;
    for (const auto& shop : view.shops) {
        // A report with a reason for distrust counts for nothing, so the sequence it claims must
        // not show up as live.
        if (shop.untrusted.empty()) {
            ++live[shop.report.applied_sequence];
        }
    }
    // With sequence 12 at 25%, three shops on 12 and one on 11, the line reads: sequence 12 rolls
    // out to 25%; live: sequence 12 at 3 shops, sequence 11 at 1 shop. A halted channel shows the
    // word halted in place of the percentage.
    std::cout << "sequence " << index.sequence
              << (index.halted ? std::string(" halted")
                               : " rolls out to " + std::to_string(index.rollout) + "%")
              << "; live:";
    const char* sep = " ";
    for (const auto& [sequence, shops] : live) {
        std::cout << sep << "sequence " << sequence << " at " << shops
                  << (shops == 1 ? " shop" : " shops");
        sep = ", ";
    }
    std::cout << (live.empty() ? " no shop\n" : "\n");
}

// The row checked the words: one REPORT_DIR, --now within its range.
int fleet_main(const command_args& a) {
    const std::vector<std::string>& args = a.words;
    const auto channel = a.text("--channel");
    // The clock is read once, so every shop is judged against the same moment.
    const std::int64_t now = a.number("--now").value_or(epoch_now());
    if (!is_dir(args[0])) {
        return fail(error_code::no_such_directory, quoted_input(args[0]) + " (the reports)");
    }
    // Stays 0 without --channel. The sequence shown in the summary is therefore view.newest, which
    // read_fleet gives back, and not this value.
    std::uint64_t newest = 0;
    std::optional<fleet::channel_index> current;
    if (channel) {
        auto index = fleet::published_index(*channel);
        if (auto* e = fleet::error_of(index)) {
            return fail_advised(e->code, e->what);
        }
        // The channel can be read without an error and still hold no index, so the empty optional
        // needs its own message.
        const auto& found = std::get<std::optional<fleet::channel_index>>(index);
        if (!found) {
            return fail(error_code::unreadable_file,
                        quoted_input(*channel) + " has no channel.json");
        }
        newest = found->sequence;
        // A copy, because index ends with this block while the rollout test and print_rollout need
        // the channel later.
        current = found;
    }
    auto list = open_key_list(a, args[0]);
    if (!list) {
        return exit_usage;
    }
    // Set when a report's key is new to the list, which is then changed in memory only.
    bool added = false;
    // The first callback gives the reason to distrust a report, empty when there is none, and may
    // enrol a key on the way. The second tells whether the channel's sequence is meant for a
    // player yet; without --channel it says yes for every player.
    const fleet::fleet_view view = fleet::read_fleet(
        args[0], newest, now,
        [&](const std::string&, std::string_view text, const fleet::shop_report& r) {
            return fleet::report_distrust(list->keys, r.player_id, text, added);
        },
        [&](const std::string& player_id) {
            return !current || fleet::in_rollout(*current, player_id);
        });
    // Saved only when a key was added, so a plain look leaves the file alone. It comes before the
    // shop lines: if the new keys can't be kept, the command ends without showing a view that
    // rests on them.
    if (added && !fleet::save_known_keys(list->file, list->keys)) {
        return fail(error_code::unwritable_file, quoted_input(list->file.string()));
    }
    for (const auto& shop : view.shops) {
        std::cout << shop.text << '\n';
    }
    for (const auto& bad : view.unreadable) {
        std::cout << "unreadable report " << bad << '\n';
    }
    std::size_t behind = 0;
    std::size_t silent = 0;
    std::size_t untrusted = 0;
    // The three counts are independent: one shop that is both behind and silent adds one to each,
    // so they may add up to more than the number of shops.
    for (const auto& shop : view.shops) {
        behind += shop.behind ? 1 : 0;
        silent += shop.silent ? 1 : 0;
        untrusted += shop.untrusted.empty() ? 0 : 1;
    }
    std::cout << view.shops.size() << " shops, newest sequence " << view.newest << ", " << behind
              << " behind, " << silent << " silent, " << untrusted << " untrusted\n";
    if (current) {
        print_rollout(*current, view);
    }
    // No shop at all is a failure of its own, also when unreadable reports were listed above, and
    // its advice follows the summary of 0 shops.
    if (view.shops.empty()) {
        fail_advised(error_code::unreadable_file,
                     quoted_input(args[0]) + " holds no shop's report yet");
        return exit_none;
    }
    return view.trouble() ? exit_none : exit_ok;
}

} // namespace

} // namespace qorlum::tool
