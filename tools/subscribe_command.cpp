// qorlum-tool subscribe and unsubscribe: the channel an installation follows, kept in its
// subscription file beside the state file. Subscribing again keeps the installation's player id (it
// is the same shop) and, for the same channel (its key), what the checks found wherever the
// channel has moved; another channel is followed afresh only with --reset.
#include "channel_args.h"
#include "tool_args.h"
#include "tool_errors.h"
#include "tool_registry.h"

#include "fleet/channel_check.h"
#include "fleet/channel_index.h"
#include "fleet/minisign.h"
#include "fleet/report_signature.h"
#include "fleet/subscription.h"
#include "library/raw_file.h"
#include "text/command_words.h"
#include "tool_libraries.h"

#include <algorithm>
#include <iostream>

namespace qorlum::tool {

namespace {

// Both handlers are declared here because the command rows that point to them come before their
// bodies.
int subscribe_main(const command_args& a);
int unsubscribe_main(const command_args& a);

// The row guarantees only that DIR, URL and --key are present, which is why the handler reads
// those without a test. The form of the address, channel name, label, interval and CA file is
// checked in the handler, so a new option with rules of its own needs its check there as well.
const tool_command subscribe_cmd{command_row{
    "subscribe",
    {"subscribe DIR URL --key PUBLIC.pub [--channel NAME] [--name LABEL] [--every 15m] [--ca FILE] "
     "[--reset]"},
    "make an installation follow a channel, or stop",
    "Stores the channel's address, the studio's public key and the interval in "
    "subscription.json in DIR, with a random player id made at the first subscribe and kept "
    "after. The shop takes only an index of its channel: the --channel NAME given, or else "
    "the name the first index signed by the key carries. Over plain http:// only the "
    "signature protects the channel, which subscribe says. At the first subscribe the "
    "installation makes its own key pair for its reports (report.key in DIR, readable by its "
    "owner alone) and prints the public key line, which qorlum-tool fleet enroll takes; every "
    "report is signed with it. qorlum-tool fetch checks it. "
    "Subscribing again to the same channel (its key) at "
    "another address keeps the sequence the shop has applied, so a channel moved to a new "
    "host is not taken from its start again; a channel signed by another key is refused "
    "once a sequence was applied, unless --reset. unsubscribe removes it and any download; "
    "the programme stays. Exit 0 when written; 1 for unsubscribe of an installation that "
    "follows none; 2 otherwise.",
    {{.flag = "--key",
      .value = "PUBLIC.pub",
      .help = "the studio's public key; channel.json must be signed with it",
      .required = true},
     {"--channel", "NAME", "the channel's name, as the studio published it"},
     {"--name", "LABEL",
      "the shop's name its reports carry and fleet shows (as Harbour St Bakery)"},
     {"--every", "INTERVAL", "how often a player checks: 10s to 7d, as 900, 15m, 1h or 1d (15m)"},
     {"--ca", "FILE", "verify the server's TLS certificate by this CA file, not the system's"},
     {.flag = "--reset",
      .help = "follow the channel from its first sequence, forgetting what was applied (for a "
              "new channel or key)",
      .type = value_type::none}},
    {{.words = {{"DIR"}, {"URL"}},
      .options = {"--key", "--channel", "--name", "--every", "--ca", "--reset"},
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
    // Comes first because the player id needs the random source. A failure here returns before
    // anything in DIR is touched.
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
    // The value returned here, not the text typed, is what gets stored, printed and tested for
    // plain http further down.
    const auto base = fleet::channel_base(args[1]);
    if (!base) {
        return fail(error_code::bad_value,
                    quoted_input(args[1]) + ": the channel's http:// or https:// address");
    }
    const auto key = read_public_key(*key_file);
    if (!key) {
        return exit_usage;
    }
    // Filled in memory from the arguments alone. Each check below returns before the save, so a
    // refused argument leaves an existing subscription file as it was.
    fleet::subscription sub;
    sub.url = *base;
    sub.public_key = fleet::public_key_line(*key);
    // Without the option the channel stays empty, which the closing message shows as "named by its
    // first index".
    if (const auto channel = a.text("--channel")) {
        if (!fleet::valid_channel_name(*channel)) {
            return fail(error_code::bad_value,
                        "--channel " + quoted_input(*channel) +
                            ": letters, digits, '.', '-' and '_', 64 at most");
        }
        sub.channel = *channel;
    }
    if (const auto name = a.text("--name")) {
        // The size counts bytes, not letters, so a name in UTF-8 reaches 128 sooner. The cast
        // matters where char is signed: the first byte of "é", 0xC3, would be -61 there, fall
        // below 0x20 and be refused as a control character. A tab (0x09) or a newline (0x0A) is
        // refused.
        if (name->empty() || name->size() > 128 ||
            std::any_of(name->begin(), name->end(),
                        [](char c) { return static_cast<unsigned char>(c) < 0x20; })) {
            return fail(error_code::bad_value,
                        "--name " + quoted_input(*name) + ": one line of at most 128 bytes");
        }
        sub.name = *name;
    }
    if (every_text) {
        // The interval is kept in seconds: 15m is stored as 900 and printed as "every 900 s".
        const auto every = fleet::parse_interval(*every_text);
        if (!every) {
            return fail(error_code::bad_value, "--every " + quoted_input(*every_text) +
                                                   ": 10s to 7d, as 900, 900s, 15m, 1h or 1d");
        }
        sub.every = *every;
    }
    if (ca) {
        std::error_code ec;
        // Made absolute because the stored path is used later by a process that may run in another
        // directory: "ca.pem" given in /etc/shop is stored as /etc/shop/ca.pem. Opening it shows
        // only that the file can be read now; its content is not examined here.
        const auto path = std::filesystem::absolute(*ca, ec);
        if (ec || !raw_file::open_read(path)) {
            return fail(error_code::unreadable_file, quoted_input(*ca) + " (the CA file)");
        }
        sub.ca = path.string();
    }
    auto old = fleet::load_subscription(dir);
    // There are two levels to test: `kept` is null when the load gave an error, and it points to
    // an empty optional when the installation follows no channel. Only a subscription that was
    // really loaded goes through resubscribe.
    const auto* kept = std::get_if<std::optional<fleet::subscription>>(&old);
    if (kept && *kept) {
        // Takes the stored subscription and the new one and returns the one to save, or an error
        // when the change is refused, as for another key without --reset. The result replaces
        // `sub` whole, so an option set above lasts only if resubscribe carries it over.
        auto made = fleet::resubscribe(**kept, sub, a.has("--reset"));
        if (auto* e = fleet::error_of(made)) {
            return fail(error_code::other_channel, quoted_input(dir.string()) + ": " + e->what);
        }
        sub = std::get<fleet::subscription>(made);
    } else {
        sub.player_id = fleet::new_player_id();
    }
    // Asked for only once the arguments and the old subscription have passed, so a refused
    // subscribe makes no key, and before the save, so a key that fails leaves the subscription
    // unwritten. The error return is also what allows the plain std::get in the message below.
    const auto report_key = fleet::installation_report_key(dir);
    if (auto* e = fleet::error_of(report_key)) {
        return fail_advised(e->code, e->what);
    }
    if (!fleet::save_subscription(dir, sub)) {
        return fail(error_code::unwritable_file,
                    quoted_input((dir / fleet::subscription_name).string()));
    }
    // Printed from `sub` after the merge, so the player id shown is the one saved, the old one
    // when subscribing again. The second line gives what fleet enroll needs: the player id and the
    // public half of the report key.
    std::cout << "subscribed " << dir.string() << " to " << sub.url << " (key "
              << fleet::key_id_text(key->id) << ", channel "
              << (sub.channel.empty() ? std::string("named by its first index") : sub.channel)
              << ", every " << sub.every << " s); player " << sub.player_id << '\n'
              << "report key " << fleet::public_key_line(std::get<fleet::key_pair>(report_key).pub)
              << " (qorlum-tool fleet enroll REPORT_DIR " << sub.player_id << " KEY)\n";
    if (sub.url.starts_with("http://")) {
        std::cerr << "qorlum-tool: note: " << sub.url
                  << " is plain http: only the studio's signature protects the channel; "
                     "anyone on the way sees what the shop fetches and can hold new packs back "
                     "(the index's expiry shows it); https:// closes that\n";
    }
    return exit_ok;
}

int unsubscribe_main(const command_args& a) {
    const std::filesystem::path dir = a.words[0];
    if (int rc = check_installation(dir); rc != exit_ok) {
        return rc;
    }
    auto old = fleet::load_subscription(dir);
    const auto* kept = std::get_if<std::optional<fleet::subscription>>(&old);
    // Only a load that succeeded and found no subscription stops here. After a load error `kept`
    // is null and the removal goes ahead, so a subscription file that cannot be read can still be
    // removed. The status of fail_advised is dropped on purpose: the help promises exit 1 for this
    // case, which is exit_none.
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
    // Runs only after the subscription file has gone, so a failed removal leaves the downloads in
    // place beside the subscription they belong to. The empty second argument names no download to
    // keep.
    fleet::remove_other_downloads(dir, {});
    std::cout << "unsubscribed " << dir.string() << "; the programme stays as it is\n";
    return exit_ok;
}

} // namespace

} // namespace qorlum::tool
