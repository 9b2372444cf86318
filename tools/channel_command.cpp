// qorlum-tool channel keygen and channel publish: the studio's side of a channel. keygen makes
// a key pair in minisign's file formats (the secret key encrypted with a password unless
// --unencrypted); publish puts a pack into a channel directory as its next sequence, signed.
#include "channel_args.h"
#include "tool_args.h"
#include "tool_errors.h"
#include "tool_registry.h"

#include "fleet/channel_publish.h"
#include "fleet/minisign.h"
#include "fleet/utc_text.h"
#include "key_password.h"
#include "library/staged_file.h"
#include "text/command_words.h"
#include "text/time_text.h"
#include "tool_libraries.h"

#include <cerrno>
#include <unistd.h>

#include <iostream>

namespace qorlum::tool {

namespace {

// Declared ahead because the table below stores their addresses, while their bodies use helpers
// that come after it.
int keygen_main(const command_args& a);
int publish_main(const command_args& a);
int refresh_main(const command_args& a);
int rollout_main(const command_args& a);
int halt_main(const command_args& a);
int rollback_main(const command_args& a);
int rotate_main(const command_args& a);

// 2^53, that is 9007199254740992; the row uses it as the upper bound of --sequence, so
// publish_main gets a number from 1 to this.
constexpr std::int64_t top_sequence = std::int64_t{1} << 53;

// One row describes all seven subcommands. The order of .words is the order in a.words, so publish
// finds CHANNEL_DIR at 0 and PACK.qor at 1, and each .options list names the flags that subcommand
// takes. The handlers lean on the row: --key is dereferenced unchecked because it is marked
// required, and --sequence is cast without a test because its range stands here. --new-key is not
// marked required, so rotate_main tests for it itself.
const tool_command channel_cmd{command_row{
    "channel",
    {"channel keygen PUBLIC.pub SECRET.key [--password-file FILE | --unencrypted]",
     "channel publish CHANNEL_DIR PACK.qor --key SECRET.key [--password-file FILE] "
     "[--go-live TIME] [--report-url URL] [--sequence N] [--channel NAME] [--valid 30d] "
     "[--rollout 10%]",
     "channel refresh CHANNEL_DIR --key SECRET.key [--password-file FILE] [--valid 30d]",
     "channel rollout CHANNEL_DIR PERCENT --key SECRET.key [--password-file FILE]",
     "channel halt CHANNEL_DIR --key SECRET.key [--password-file FILE]",
     "channel rollback CHANNEL_DIR --key SECRET.key [--password-file FILE] [--valid 30d]",
     "channel rotate CHANNEL_DIR --key OLD.key --new-key NEW.pub [--password-file FILE]"},
    "make a studio's key pair, or publish a pack to a channel that shops fetch",
    "keygen writes a key pair in minisign's formats; the secret key is encrypted with a "
    "password (asked on the terminal, or the first line of --password-file) unless "
    "--unencrypted, and an existing file is never replaced. publish checks the pack as pack "
    "inspect does, copies it into CHANNEL_DIR as pack-SHA256.qor, and writes channel.json with "
    "the next sequence and its signature channel.json.minisig (minisign -Vm channel.json "
    "verifies it), each flushed and renamed into place; the previous pack stays until the next "
    "publish. channel.json names the channel (--channel, by default the directory's name at "
    "the first publish; it never changes after) and expires --valid after the go-live time (30 "
    "days by default): a shop takes only an index of its own channel, and from an expired one "
    "no new pack. refresh signs the channel's pack again as the next sequence with a new "
    "expiry; shops that have the pack record the sequence without fetching or importing it. "
    "publish --rollout 10% puts the pack live only at the shops whose hash of (player id, "
    "sequence) falls under 10%; rollout widens the current sequence (50%, 100%), halt stops it "
    "where it is (the shops that have it keep it, the others stay), rollback publishes the "
    "pack before the current one as the next sequence to every shop. The channel keeps its "
    "last three packs and history.jsonl, one line per change: what, when, which sequence and "
    "pack, which key. rotate signs, with the key the shops have, an index that names the "
    "studio's next public key; a shop that takes it follows the next key only from then on, "
    "and every later change of the channel must be signed by it. When a secret key leaks, "
    "rotating is no help (the thief can rotate too): make a new key pair, publish with it, "
    "and at each shop subscribe --reset with the new public key. Serve CHANNEL_DIR with any web "
    "server. Exit 0 when written; 2 otherwise, "
    "with the "
    "channel as it was.",
    {{.flag = "--key",
      .value = "SECRET.key",
      .help = "the studio's secret key (minisign's or keygen's)",
      .required = true},
     {"--password-file", "FILE", "read the secret key's password from the first line of FILE"},
     {.flag = "--unencrypted",
      .help = "keygen: store the secret key without a password, for automation",
      .type = value_type::none,
      .excludes = "--password-file"},
     {"--go-live", "TIME",
      "when the shops put the pack live: seconds since 1970, +N with s, m, h or d from now, or "
      "0 for at once (the default)"},
     {"--report-url", "URL", "where the shops PUT their reports (PLAYER_ID.json under URL)"},
     {"--sequence", "N",
      "publish as sequence N, above the channel's (default: one above); for a channel whose "
      "channel.json was lost, since the shops take only a sequence above the one they have",
      value_type::integer, 1, top_sequence},
     {"--channel", "NAME",
      "the channel's name, letters, digits, '.', '-' and '_' (default: the channel's, or at "
      "the first publish the directory's name)"},
     {"--new-key", "NEW.pub", "rotate: the studio's next public key"},
     {"--rollout", "PERCENT",
      "publish: the share of the shops that take the pack, 1% to 100% (100%); widen it with "
      "channel rollout"},
     {"--valid", "DURATION",
      "how long shops take the index after its go-live time: N with s, m, h or d, from 1h to "
      "3650d (30d)"}},
    {{.word = "keygen",
      .words = {{"PUBLIC.pub"}, {"SECRET.key"}},
      .options = {"--password-file", "--unencrypted"},
      .local = keygen_main},
     {.word = "publish",
      .words = {{"CHANNEL_DIR"}, {"PACK.qor"}},
      .options = {"--key", "--password-file", "--go-live", "--report-url", "--sequence",
                  "--channel", "--valid", "--rollout"},
      .local = publish_main},
     {.word = "refresh",
      .words = {{"CHANNEL_DIR"}},
      .options = {"--key", "--password-file", "--valid"},
      .local = refresh_main},
     {.word = "rollout",
      .words = {{"CHANNEL_DIR"}, {"PERCENT"}},
      .options = {"--key", "--password-file"},
      .local = rollout_main},
     {.word = "halt",
      .words = {{"CHANNEL_DIR"}},
      .options = {"--key", "--password-file"},
      .local = halt_main},
     {.word = "rollback",
      .words = {{"CHANNEL_DIR"}},
      .options = {"--key", "--password-file", "--valid"},
      .local = rollback_main},
     {.word = "rotate",
      .words = {{"CHANNEL_DIR"}},
      .options = {"--key", "--new-key", "--password-file", "--valid"},
      .local = rotate_main}}}};

// The refusal of a key file not made: one that exists, or `otherwise`.
bool key_file_not_made(const std::filesystem::path& path, bool exists, const char* otherwise) {
    if (exists) {
        fail(error_code::file_exists, quoted_input(path.string()) + " (keys are never replaced)");
    } else {
        fail(error_code::unwritable_file, quoted_input(path.string()) + otherwise);
    }
    return false;
}

// A new file with `text`, readable by its owner alone when `secret`; an existing file is kept
// (the check before the write says so early, the commit that never replaces holds it).
bool write_new_file(const std::filesystem::path& path, const std::string& text, bool secret) {
    std::error_code ec;
    // symlink_status does not follow a link, so a dangling link at the path also counts as taken;
    // the error_code overload keeps a failed look from throwing.
    const bool taken =
        std::filesystem::symlink_status(path, ec).type() != std::filesystem::file_type::not_found;
    // When the path is taken, no staged file is made at all. The mode is passed at creation,
    // before any of the text is written, so a secret key does not start out with wider permissions
    // that are narrowed later.
    auto staged = taken ? std::nullopt
                        : staged_file::create(path, per_process_name(path), secret ? 0600 : 0644);
    if (!staged) {
        return key_file_not_made(path, taken, " cannot be made");
    }
    // Commit runs only after a successful append, so a failed write leaves the key's final name
    // unclaimed.
    const bool ok =
        staged->append({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}) &&
        staged->commit(staged_file::replacing::never);
    // errno is taken from the step that failed: EEXIST means the name was taken after the check
    // above, and is reported as file_exists; anything else gets the disk full hint.
    return ok || key_file_not_made(path, errno == EEXIST, " (disk full?)");
}

// The keys need random bytes; without a source nothing is made.
bool have_random_source() {
    // fleet_init has to succeed before a key is generated or used to sign, so keygen and every
    // changing command call this before they do either.
    if (!fleet::fleet_init()) {
        fail(error_code::unreadable_file, "no random source for the keys");
        return false;
    }
    return true;
}

// The row checked the words: the two key files, not both --password-file and --unencrypted.
int keygen_main(const command_args& a) {
    if (!have_random_source()) {
        return exit_usage;
    }
    const std::vector<std::string>& args = a.words;
    const auto password_file = a.text("--password-file");
    const bool unencrypted = a.has("--unencrypted");
    // Stays empty with --unencrypted, and secret_key_file is handed that empty optional; otherwise
    // a password is certain after this block, since failing to get one ends the command.
    std::optional<std::string> password;
    if (!unencrypted) {
        password = key_password(password_file ? std::optional<std::filesystem::path>(*password_file)
                                              : std::nullopt,
                                true);
        if (!password) {
            return exit_usage;
        }
    }
    const fleet::key_pair kp = fleet::generate_key_pair();
    // The secret key goes first. If it cannot be written, no public key is left behind without its
    // secret half.
    if (!write_new_file(
            args[1], fleet::secret_key_file(kp.secret, password, fleet::sensitive_cost()), true)) {
        return exit_usage;
    }
    // The secret file was made by this run, since write_new_file never replaces one, so removing
    // it deletes nobody's earlier key. Left in place, it would make the next keygen with the same
    // names fail with file_exists.
    if (!write_new_file(args[0], fleet::public_key_file(kp.pub), false)) {
        ::unlink(args[1].c_str());
        return exit_usage;
    }
    std::cout << "key " << fleet::key_id_text(kp.pub.id) << ": public " << args[0] << ", secret "
              << args[1] << (unencrypted ? " (unencrypted: keep it safe)" : " (encrypted)") << '\n';
    return exit_ok;
}

// What publish and refresh share: the channel directory, --valid, --report-url and the key;
// nothing when one is refused (its line printed).
std::optional<fleet::secret_key> channel_request(const command_args& a,
                                                 fleet::publish_request& req) {
    // Everything that can be refused without the key is tested before read_secret_key, so a
    // mistyped option costs the user no password prompt. Fields of req whose flag is absent keep
    // the value that the caller or the struct's default gave them.
    const auto report_url = a.text("--report-url");
    const auto valid = a.text("--valid");
    req.channel_dir = a.words[0];
    req.now = epoch_now();
    if (valid) {
        // The duration borrows the go-live parser: a plus sign in front and a now of 0 make the
        // result the length itself. "30d" becomes "+30d" and gives 30 * 86400 = 2592000 seconds;
        // "59m" gives 3540 and falls under the one hour minimum.
        const auto seconds = parse_go_live("+" + *valid, 0);
        if (!seconds || *seconds < 3600) {
            fail(error_code::bad_value,
                 "--valid " + quoted_input(*valid) + ": N with s, m, h or d, from 1h to 3650d");
            return std::nullopt;
        }
        req.valid = *seconds;
    }
    if (report_url) {
        if (!fleet::valid_http_url(*report_url)) {
            fail(error_code::bad_value,
                 "--report-url " + quoted_input(*report_url) + ": an http:// or https:// address");
            return std::nullopt;
        }
        req.report_url = *report_url;
    }
    if (!is_dir(req.channel_dir)) {
        fail(error_code::no_such_directory,
             quoted_input(req.channel_dir.string()) + " (the channel directory)");
        return std::nullopt;
    }
    const auto password_file = a.text("--password-file");
    // The row requires --key, so the optional holds a value here. The result is passed straight
    // on, and the callers turn an empty one into exit_usage without another message.
    return read_secret_key(*a.text("--key"),
                           password_file ? std::optional<std::filesystem::path>(*password_file)
                                         : std::nullopt);
}

// "10%" or "10": a share of the shops from 1 to 100 percent.
std::optional<int> parse_percent(std::string text) {
    // At most one percent sign is dropped, then the rest has to be an integer from 1 to 100: "10%"
    // and "10" both give 10, while "0%" and "101" are refused.
    if (text.ends_with('%')) {
        text.pop_back();
    }
    const auto n = parse_integer(text, 1, 100);
    return n ? std::optional<int>(static_cast<int>(*n)) : std::nullopt;
}

int print_published(const fleet::result<fleet::channel_index>& done) {
    if (auto* e = fleet::error_of(done)) {
        return fail_advised(e->code, e->what);
    }
    const auto& index = std::get<fleet::channel_index>(done);
    // Halted is looked at before the share, so a channel halted at 10% prints ", halted" and not
    // the 10%. At 100% and not halted, neither text appears. A go_live of 0 prints as "at once"
    // instead of a date in 1970.
    std::cout << "channel " << index.channel << ", sequence " << index.sequence << ": "
              << index.pack << " (" << index.size << " bytes), live "
              << (index.go_live == 0 ? std::string("at once")
                                     : "at " + fleet::utc_text(index.go_live))
              << ", expires " << fleet::utc_text(index.expires)
              << (index.next_key.empty() ? std::string() : ", naming the next key")
              << (index.halted ? std::string(", halted")
                  : index.rollout < 100
                      ? ", rolling out to " + std::to_string(index.rollout) + "% of the shops"
                      : std::string())
              << '\n';
    return exit_ok;
}

// The row checked the words: CHANNEL_DIR and PACK.qor, --key given, --sequence within range.
int publish_main(const command_args& a) {
    if (!have_random_source()) {
        return exit_usage;
    }
    const auto go_live_text = a.text("--go-live");
    const auto sequence = a.number("--sequence");
    fleet::publish_request req;
    req.pack = a.words[1];
    req.channel = a.text("--channel");
    if (go_live_text) {
        // The current time is the base for relative times: with a now of 1000, "+2h" gives 8200.
        auto t = parse_go_live(*go_live_text, epoch_now());
        if (!t) {
            return fail(error_code::bad_value, "--go-live " + quoted_input(*go_live_text) +
                                                   ": 0 for at once, or " +
                                                   std::string(time_forms));
        }
        req.go_live = *t;
    }
    // The row holds the value between 1 and top_sequence, so the cast to unsigned cannot change
    // it. Without the flag req.sequence stays as it was, and the choice is left to
    // publish_channel.
    if (sequence) {
        req.sequence = static_cast<std::uint64_t>(*sequence);
    }
    if (const auto share = a.text("--rollout")) {
        const auto pct = parse_percent(*share);
        if (!pct) {
            return fail(error_code::bad_value,
                        "--rollout " + quoted_input(*share) + ": a share of 1% to 100%");
        }
        req.rollout = *pct;
    }
    // Last of the checks, because it may ask for the password; req is complete only after this
    // call, which adds the directory, the time, --valid and --report-url.
    const auto key = channel_request(a, req);
    if (!key) {
        return exit_usage;
    }
    return print_published(fleet::publish_channel(req, *key));
}

// A change of the channel's index by `change` (refresh, rollout, halt, rollback) with the
// request the words make; the row checked CHANNEL_DIR and --key.
int change_main(const command_args& a, fleet::publish_request req,
                fleet::result<fleet::channel_index> (*change)(const fleet::publish_request&,
                                                              const fleet::secret_key&)) {
    // req arrives by value, so this copy can be completed here. The change functions share one
    // signature, which lets refresh, rollout, halt and rollback differ only in the pointer passed
    // and in what their caller set beforehand.
    if (!have_random_source()) {
        return exit_usage;
    }
    const auto key = channel_request(a, req);
    if (!key) {
        return exit_usage;
    }
    return print_published(change(req, *key));
}

int refresh_main(const command_args& a) {
    return change_main(a, {}, fleet::refresh_channel);
}

int rollout_main(const command_args& a) {
    // The share is a positional word here, not the --rollout flag of publish, so its range is
    // tested before the key is read and a password perhaps asked.
    const auto pct = parse_percent(a.words[1]);
    if (!pct) {
        return fail(error_code::bad_value, quoted_input(a.words[1]) + ": a share of 1% to 100%");
    }
    fleet::publish_request req;
    req.rollout = *pct;
    return change_main(a, req, fleet::widen_channel);
}

int halt_main(const command_args& a) {
    return change_main(a, {}, fleet::halt_channel);
}

int rollback_main(const command_args& a) {
    return change_main(a, {}, fleet::rollback_channel);
}

// Does not go through change_main, because rotate_channel takes the next public key as a third
// argument and the two keys have to be compared between reading and signing.
int rotate_main(const command_args& a) {
    const auto next_file = a.text("--new-key");
    if (!next_file) {
        return fail(error_code::usage, "channel rotate needs --new-key NEW.pub");
    }
    // The public key is read first, so a bad file ends the command before a password is asked.
    const auto next = read_public_key(*next_file);
    if (!next) {
        return exit_usage;
    }
    if (!have_random_source()) {
        return exit_usage;
    }
    fleet::publish_request req;
    const auto key = channel_request(a, req);
    if (!key) {
        return exit_usage;
    }
    // Only the ids are compared. Equal ids would announce the current key as its own successor, so
    // the command stops before anything is signed.
    if (key->id == next->id) {
        return fail(error_code::bad_value, "--new-key is the key the channel is signed with");
    }
    return print_published(fleet::rotate_channel(req, *key, fleet::public_key_line(*next)));
}

} // namespace

} // namespace qorlum::tool
