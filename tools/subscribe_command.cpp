// qorlum-tool subscribe and unsubscribe: the channel an installation follows, kept in its
// subscription file beside the state file. Subscribing again keeps the installation's player id (it
// is the same shop) and, for the same channel and key, what the checks found.
#include "channel_args.h"
#include "tool_args.h"
#include "tool_errors.h"
#include "tool_registry.h"

#include "fleet/channel_check.h"
#include "fleet/minisign.h"
#include "fleet/subscription.h"
#include "library/raw_file.h"
#include "text/command_words.h"
#include "tool_libraries.h"

#include <iostream>

namespace qorlum::tool {

namespace {

int subscribe_main(const command_args& a);
int unsubscribe_main(const command_args& a);

const tool_command subscribe_cmd{command_row{
    "subscribe",
    {"subscribe DIR URL --key PUBLIC.pub [--every 15m] [--ca FILE]"},
    "make an installation follow a channel, or stop",
    "Stores the channel's address, the studio's public key and the interval in "
    "subscription.json in DIR, with a random player id made at the first subscribe and kept "
    "after. qorlum-tool fetch checks it. unsubscribe removes it and any download; the "
    "programme stays. Exit 0 when written; 1 for unsubscribe of an installation that follows "
    "none; 2 otherwise.",
    {{.flag = "--key",
      .value = "PUBLIC.pub",
      .help = "the studio's public key; channel.json must be signed with it",
      .required = true},
     {"--every", "INTERVAL", "how often a player checks: 10s to 7d, as 900, 15m or 1h (15m)"},
     {"--ca", "FILE", "verify the server's TLS certificate by this CA file, not the system's"}},
    {{.words = {{"DIR"}, {"URL"}},
      .options = {"--key", "--every", "--ca"},
      .local = subscribe_main}}}};
const tool_command unsubscribe_cmd{command_row{
    "unsubscribe",
    {"unsubscribe DIR"},
    "stop following a channel",
    "Removes the subscription of the installation in DIR and any pack downloaded for it; the "
    "programme stays as it is. Exit 0 when removed; 1 when it followed no channel.",
    {},
    {{.words = {{"DIR"}}, .local = unsubscribe_main}}}};

// The row checked the words: DIR and URL, --key given, each option at most once.
int subscribe_main(const command_args& a) {
    if (!fleet::fleet_init()) {
        return fail(error_code::unreadable_file, "no random source for the player id");
    }
    const std::vector<std::string>& args = a.words;
    const auto key_file = a.text("--key");
    const auto every_text = a.text("--every");
    const auto ca = a.text("--ca");
    const std::filesystem::path dir = args[0];
    if (int rc = check_installation(dir); rc != exit_ok) {
        return rc;
    }
    const auto base = fleet::channel_base(args[1]);
    if (!base) {
        return fail(error_code::bad_value,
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
            return fail(error_code::bad_value, "--every " + quoted_input(*every_text) +
                                                   ": 10s to 7d, as 900, 900s, 15m or 1h");
        }
        sub.every = *every;
    }
    if (ca) {
        std::error_code ec;
        const auto path = std::filesystem::absolute(*ca, ec);
        if (ec || !raw_file::open_read(path)) {
            return fail(error_code::unreadable_file, quoted_input(*ca) + " (the CA file)");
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
        return fail(error_code::unwritable_file,
                    quoted_input((dir / fleet::subscription_name).string()));
    }
    std::cout << "subscribed " << dir.string() << " to " << sub.url << " (key "
              << fleet::key_id_text(key->id) << ", every " << sub.every << " s); player "
              << sub.player_id << '\n';
    return exit_ok;
}

int unsubscribe_main(const command_args& a) {
    const std::filesystem::path dir = a.words[0];
    if (int rc = check_installation(dir); rc != exit_ok) {
        return rc;
    }
    auto old = fleet::load_subscription(dir);
    const auto* kept = std::get_if<std::optional<fleet::subscription>>(&old);
    if (kept && !*kept) {
        fail_advised(error_code::unreadable_file,
                     quoted_input((dir / fleet::subscription_name).string()) +
                         ": the installation follows no channel; nothing to unsubscribe");
        return exit_none;
    }
    if (!fleet::remove_subscription(dir)) {
        return fail(error_code::unwritable_file,
                    quoted_input((dir / fleet::subscription_name).string()));
    }
    fleet::remove_other_downloads(dir, {});
    std::cout << "unsubscribed " << dir.string() << "; the programme stays as it is\n";
    return exit_ok;
}

} // namespace

} // namespace qorlum::tool
