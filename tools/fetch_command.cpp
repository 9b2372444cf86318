// qorlum-tool fetch: one check of the installation's channel, now (for cron and tests). A new
// pack is downloaded, checked and, once its go-live time has passed, imported by the import
// command under the installation's lock. Beside a running player the command only asks that
// player to check now: the player follows the channel itself and is the directory's only
// writer. Then the subscription records the check and, when the channel names a report address,
// the shop's report is put there.
//
// Exit 0 when the check went well (unchanged, live, waiting for its go-live time, applied); 1
// with one line on stderr when it was refused or failed, the programme untouched; 2 for bad
// arguments.
#include "channel_args.h"
#include "command_line.h"
#include "player_client.h"
#include "tool_args.h"
#include "tool_devices.h"
#include "tool_errors.h"
#include "tool_registry.h"

#include "control/socket_verbs.h"
#include "fleet/channel_check.h"
#include "fleet/utc_text.h"
#include "fleet/dir_lock.h"
#include "fleet/file_digest.h"
#include "fleet/report_put.h"
#include "fleet/subscription.h"
#include "library/raw_file.h"
#include "model/program.h"
#include "state/state_file.h"
#include "text/command_words.h"
#include "tool_libraries.h"

#include <iostream>
#include <sstream>

namespace qorlum::tool {

namespace {

int fetch_main(const command_args& a);

constexpr std::int64_t size_top = std::int64_t{1} << 40;

const tool_command fetch_cmd{command_row{
    "fetch",
    {"fetch DIR [--max-size BYTES] [--timeout SECONDS] [--now TIME]"},
    "check the installation's channel once, now",
    "Fetches channel.json (conditionally: an unchanged channel costs one request answered "
    "304) and its signature, checks the signature with the subscribed key and that the sequence "
    "is "
    "above the applied one, downloads a new pack to channel-SHA256.part in DIR (resuming after "
    "a cut), checks its size and SHA-256 and, once its go-live time has passed, imports it. "
    "When a player runs in DIR, it asks that player to check now instead (the player follows "
    "the channel itself; status shows what it found) and exits 0 once the player took the "
    "request. Then it puts the shop's report to the "
    "channel's report_url, if any. Exit 0 when the check went well (unchanged, live, waiting "
    "for its go-live time, applied); 1 with one line when it was refused or failed, the "
    "programme untouched (an import that fails says why in a line of its own before it, and "
    "the checked pack is kept for the next check); 2 for bad arguments.",
    {{"--max-size", "BYTES", "refuse a pack larger than this (default 2 GiB)", value_type::integer,
      1, size_top},
     {"--timeout", "SECONDS",
      "give up a connection that takes longer, or a transfer slower than 1 KiB/s for this "
      "long (default 30; 45s, 2m)",
      value_type::duration, 1, 3600},
     {"--now", "TIME", "the clock the go-live time is compared with (default: now)",
      value_type::time, 0, size_top}},
    {{.words = {{"DIR"}}, .options = {"--max-size", "--timeout", "--now"}, .local = fetch_main}}}};
constexpr const char* fetch_lock_name = "subscription.lock";

// One fetch at a time in an installation (cron and a user's own run may meet).
// The import command itself, for the pack a check made ready. Its lines of sounds are its own
// business here; its error line, when it refuses, goes to stderr as it always does.
int import_pack(const std::filesystem::path& dir, const std::filesystem::path& pack) {
    std::ostringstream quiet;
    auto* was = std::cout.rdbuf(quiet.rdbuf());
    const int rc =
        run_command_line({"import", dir.string(), "--pack", pack.string()}, tool_devices());
    std::cout.rdbuf(was);
    name_running_command("fetch");
    return rc;
}

// The state file's bytes, to tell an import that changed nothing from one that stopped short.
std::optional<std::string> saved_state(const std::filesystem::path& dir) {
    return fleet::read_small_file(dir / state_file_name, std::size_t{64} << 20);
}

// The report after a check, from the state file (read only: a running player may hold it).
void send_report(fleet::http_session& http, const std::filesystem::path& dir,
                 const fleet::subscription& sub, std::int64_t now) {
    program probe(dir);
    load_state(probe);
    if (auto e = fleet::put_report(
            http, sub,
            fleet::report_for(sub, probe.pack_info, dir, now, fleet::counts_from_log(dir, now)),
            dir)) {
        fail_advised(e->code, e->what);
    }
}

struct fetch_request {
    std::filesystem::path dir;
    std::uint64_t max_size = fleet::default_pack_limit;
    long timeout = 30;
    std::optional<std::int64_t> now;
};

int run_fetch(const fetch_request& req) {
    // Beside a running player the player checks: it is the installation's only writer, and its
    // own check would meet this one's download.
    command_args check;
    check.row = &socket_verb("check"); // the player checks its channel now
    check.cwd = std::filesystem::current_path();
    if (auto answer = ask_player(req.dir, check)) {
        if (!answer->ok()) {
            return fail_advised(error_code::unreadable_file,
                                "the player in " + quoted_input(req.dir.string()) +
                                    " did not take the check: " + answer->detail);
        }
        std::cout << "the player in " << req.dir.string()
                  << " checks its channel now; qorlum-tool status DIR shows what it found\n";
        return exit_ok;
    }
    fleet::dir_lock lock(req.dir, fetch_lock_name);
    if (!lock.held()) {
        return fail_advised(error_code::locked, "another fetch runs in " +
                                                    quoted_input(req.dir.string()) +
                                                    "; let it end first");
    }
    auto loaded = fleet::load_subscription(req.dir);
    if (auto* e = fleet::error_of(loaded)) {
        return fail_advised(e->code, e->what);
    }
    auto& held = std::get<std::optional<fleet::subscription>>(loaded);
    if (!held) {
        return fail_advised(error_code::unreadable_file,
                            quoted_input(req.dir.string()) +
                                " follows no channel; qorlum-tool subscribe DIR URL --key FILE");
    }
    fleet::subscription sub = *held;
    const std::int64_t now = req.now.value_or(epoch_now());
    fleet::http_options options;
    if (sub.ca) {
        options.ca = *sub.ca;
    }
    options.stall_timeout = req.timeout;
    options.connect_timeout = req.timeout;
    fleet::http_session http(options);

    // A clock given on the command line is the one to judge by: the server's Date does not
    // correct it.
    fleet::check_outcome outcome =
        fleet::check_channel(http, sub, req.dir, req.max_size, now, false, req.now.has_value());
    bool untouched = true;  // whether the programme is surely as it was
    bool by_import = false; // whether the import, not the channel, failed
    if (outcome.state == fleet::check_state::ready) {
        const std::string seq = std::to_string(outcome.index->sequence);
        const auto state_before = saved_state(req.dir);
        const int rc = import_pack(req.dir, outcome.pack_file);
        by_import = rc != exit_ok;
        if (rc == exit_ok) {
            outcome.state = fleet::check_state::applied;
            outcome.line = "sequence " + seq + " is live";
            fleet::remove_other_downloads(req.dir, {});
        } else if (rc == exit_usage) {
            // The installation is locked by another writer: the checked pack stays for the
            // next check.
            outcome.state = fleet::check_state::failed;
            outcome.line = "the pack of sequence " + seq + " could not be imported yet";
        } else {
            // Refused or short of sounds (the import's own line above says why): the pack was
            // whole by its hash and its survey, so what failed is the installation's (its room,
            // its disk); the checked pack is kept and the next check imports it again without
            // fetching it.
            outcome.state = fleet::check_state::failed;
            outcome.line =
                "the pack of sequence " + seq + " was not imported; the next check tries again";
            untouched = saved_state(req.dir) == state_before;
        }
    }
    fleet::record_check(sub, outcome, now);
    const bool saved = fleet::save_subscription(req.dir, sub);
    send_report(http, req.dir, sub, req.now ? now : fleet::server_time(now, sub.clock_offset));
    if (!saved) {
        return fail(error_code::unwritable_file,
                    quoted_input((req.dir / fleet::subscription_name).string()));
    }
    if (!fleet::went_well(outcome.state)) {
        const error_code code = by_import ? error_code::import_failed
                                : outcome.state == fleet::check_state::failed
                                    ? error_code::unreadable_file
                                    : error_code::bad_pack;
        fail_advised(code, outcome.line + (untouched ? "; the programme is as it was" : ""));
        return exit_none;
    }
    std::cout << outcome.line << '\n';
    return exit_ok;
}

// The row checked the words: one DIR, each number within its range.
int fetch_main(const command_args& a) {
    fetch_request req;
    req.dir = a.words[0];
    if (auto v = a.number("--max-size")) {
        req.max_size = static_cast<std::uint64_t>(*v);
    }
    if (auto v = a.number("--timeout")) {
        req.timeout = static_cast<long>(*v);
    }
    if (auto v = a.number("--now")) {
        req.now = *v;
    }
    if (int rc = check_installation(req.dir); rc != exit_ok) {
        return rc;
    }
    if (!fleet::fleet_init()) {
        return fail(error_code::unreadable_file, "no random source");
    }
    return run_fetch(req);
}

} // namespace

} // namespace qorlum::tool
