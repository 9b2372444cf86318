// qorlum-tool subscribe DIR URL --key PUBLIC.pub [--every 15m] [--ca FILE] and unsubscribe DIR:
// the channel an installation follows, kept in its subscription file beside the state file.
// Subscribing again keeps the installation's player id (it is the same shop) and, for the
// same channel and key, what the checks found.
#include "channel_args.h"
#include "tool_args.h"
#include "tool_errors.h"
#include "tool_registry.h"

#include "fleet/channel_check.h"
#include "fleet/minisign.h"
#include "fleet/subscription.h"
#include "library/raw_file.h"
#include "text/command_words.h"

#include <iostream>

namespace qorlum::tool {

namespace {

const command_row subscribe_row{
    "subscribe",
    {"subscribe DIR URL --key PUBLIC.pub [--every 15m] [--ca FILE]"},
    "make an installation follow a channel, or stop",
    "Stores the channel's address, the studio's public key and the interval in "
    "subscription.json in DIR, with a random player id made at the first subscribe and kept "
    "after. qorlum-tool fetch checks it. unsubscribe removes it and any download; the "
    "programme stays. Exit 0 when written; 1 for unsubscribe of an installation that follows "
    "none; 2 otherwise.",
    {{"--key", "PUBLIC.pub", "the studio's public key; channel.json must be signed with it"},
     {"--every", "INTERVAL", "how often a player checks: 10s to 7d, as 900, 15m or 1h (15m)"},
     {"--ca", "FILE", "verify the server's TLS certificate by this CA file, not the system's"}}};
const command_row unsubscribe_row{
    "unsubscribe",
    {"unsubscribe DIR"},
    "stop following a channel",
    "Removes the subscription of the installation in DIR and any pack downloaded for it; the "
    "programme stays as it is. Exit 0 when removed; 1 when it followed no channel.",
    {}};

int subscribe(std::vector<std::string> args) {
    bool missing = false;
    auto key_file = take_option(args, "--key", missing);
    auto every_text = take_option(args, "--every", missing);
    auto ca = take_option(args, "--ca", missing);
    if (missing || args.size() != 2 || !key_file) {
        return fail(tool_error::usage, usage_of(subscribe_row));
    }
    const std::filesystem::path dir = args[0];
    if (int rc = check_installation(dir); rc != exit_ok) {
        return rc;
    }
    const auto base = fleet::channel_base(args[1]);
    if (!base) {
        return fail(tool_error::bad_value,
                    quoted_input(args[1]) + ": the channel's http:// or https:// address");
    }
    const auto key = read_public_key(*key_file);
    if (!key) {
        return exit_usage;
    }
    fleet::subscription sub;
    sub.url = *base;
    sub.public_key = fleet::public_key_line(*key);
    if (every_text) {
        const auto every = fleet::parse_interval(*every_text);
        if (!every) {
            return fail(tool_error::bad_value, "--every " + quoted_input(*every_text) +
                                                   ": 10s to 7d, as 900, 900s, 15m or 1h");
        }
        sub.every = *every;
    }
    if (ca) {
        std::error_code ec;
        const auto path = std::filesystem::absolute(*ca, ec);
        if (ec || !raw_file::open_read(path)) {
            return fail(tool_error::unreadable_file, quoted_input(*ca) + " (the CA file)");
        }
        sub.ca = path.string();
    }
    auto old = fleet::load_subscription(dir);
    const auto* kept = std::get_if<std::optional<fleet::subscription>>(&old);
    if (kept && *kept) {
        const fleet::subscription& was = **kept;
        sub.player_id = was.player_id;
        if (was.url == sub.url && was.public_key == sub.public_key) {
            sub.applied_sequence = was.applied_sequence;
            sub.index_etag = was.index_etag;
            sub.index_last_modified = was.index_last_modified;
            sub.report_url = was.report_url;
            sub.refused_pack = was.refused_pack;
        }
    } else {
        sub.player_id = fleet::new_player_id();
    }
    if (!fleet::save_subscription(dir, sub)) {
        return fail(tool_error::unwritable_file,
                    quoted_input((dir / fleet::subscription_name).string()));
    }
    std::cout << "subscribed " << dir.string() << " to " << sub.url << " (key "
              << fleet::key_id_text(key->id) << ", every " << sub.every << " s); player "
              << sub.player_id << '\n';
    return exit_ok;
}

const tool_command subscribe_cmd{subscribe_row, [](const std::vector<std::string>& in) {
                                     if (!fleet::fleet_init()) {
                                         return fail(tool_error::unreadable_file,
                                                     "no random source for the player id");
                                     }
                                     return subscribe(in);
                                 }};

const tool_command unsubscribe_cmd{
    unsubscribe_row, [](const std::vector<std::string>& in) {
        if (in.size() != 1) {
            return fail(tool_error::usage, usage_of(unsubscribe_row));
        }
        const std::filesystem::path dir = in[0];
        if (int rc = check_installation(dir); rc != exit_ok) {
            return rc;
        }
        auto old = fleet::load_subscription(dir);
        const auto* kept = std::get_if<std::optional<fleet::subscription>>(&old);
        if (kept && !*kept) {
            fail_advised(tool_error::unreadable_file,
                         quoted_input((dir / fleet::subscription_name).string()) +
                             ": the installation follows no channel; nothing to unsubscribe");
            return exit_none;
        }
        if (!fleet::remove_subscription(dir)) {
            return fail(tool_error::unwritable_file,
                        quoted_input((dir / fleet::subscription_name).string()));
        }
        fleet::remove_other_downloads(dir, {});
        std::cout << "unsubscribed " << dir.string() << "; the programme stays as it is\n";
        return exit_ok;
    }};

} // namespace

} // namespace qorlum::tool
