// qorlum-tool channel keygen and channel publish: the studio's side of a channel. keygen makes
// a key pair in minisign's file formats (the secret key encrypted with a password unless
// --unencrypted); publish puts a pack into a channel directory as its next sequence, signed.
#include "channel_args.h"
#include "tool_args.h"
#include "tool_errors.h"
#include "tool_registry.h"

#include "fleet/channel_publish.h"
#include "fleet/minisign.h"
#include "key_password.h"
#include "library/staged_file.h"
#include "text/command_words.h"
#include "tool_libraries.h"

#include <cerrno>
#include <unistd.h>

#include <iostream>

namespace qorlum::tool {

namespace {

int keygen_main(const command_args& a);
int publish_main(const command_args& a);

constexpr std::int64_t top_sequence = std::int64_t{1} << 53;

const tool_command channel_cmd{command_row{
    "channel",
    {"channel keygen PUBLIC.pub SECRET.key [--password-file FILE | --unencrypted]",
     "channel publish CHANNEL_DIR PACK.qor --key SECRET.key [--password-file FILE] "
     "[--go-live TIME] [--report-url URL] [--sequence N]"},
    "make a studio's key pair, or publish a pack to a channel that shops fetch",
    "keygen writes a key pair in minisign's formats; the secret key is encrypted with a "
    "password (asked on the terminal, or the first line of --password-file) unless "
    "--unencrypted, and an existing file is never replaced. publish checks the pack as pack "
    "inspect does, copies it into CHANNEL_DIR as pack-SHA256.qor, and writes channel.json with "
    "the next sequence and its signature channel.json.minisig (minisign -Vm channel.json "
    "verifies it), each flushed and renamed into place; the previous pack stays until the next "
    "publish. Serve CHANNEL_DIR with any web server. Exit 0 when written; 2 otherwise, with "
    "the channel as it was.",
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
      value_type::integer, 1, top_sequence}},
    {{.word = "keygen",
      .words = {{"PUBLIC.pub"}, {"SECRET.key"}},
      .options = {"--password-file", "--unencrypted"},
      .local = keygen_main},
     {.word = "publish",
      .words = {{"CHANNEL_DIR"}, {"PACK.qor"}},
      .options = {"--key", "--password-file", "--go-live", "--report-url", "--sequence"},
      .local = publish_main}}}};

// A new file with `text`, readable by its owner alone when `secret`; an existing file is kept
// (the check before the write says so early, the commit that never replaces holds it).
bool write_new_file(const std::filesystem::path& path, const std::string& text, bool secret) {
    std::error_code ec;
    const bool taken =
        std::filesystem::symlink_status(path, ec).type() != std::filesystem::file_type::not_found;
    auto staged = taken ? std::nullopt
                        : staged_file::create(path, per_process_name(path), secret ? 0600 : 0644);
    if (!staged) {
        fail(error_code::unwritable_file,
             quoted_input(path.string()) +
                 (taken ? " exists; keys are never replaced" : " cannot be made"));
        return false;
    }
    const bool ok =
        staged->append({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}) &&
        staged->commit(staged_file::replacing::never);
    if (!ok) {
        fail(error_code::unwritable_file,
             quoted_input(path.string()) +
                 (errno == EEXIST ? " exists; keys are never replaced" : " (disk full?)"));
    }
    return ok;
}

// The keys need random bytes; without a source nothing is made.
bool have_random_source() {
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
    if (!write_new_file(
            args[1], fleet::secret_key_file(kp.secret, password, fleet::sensitive_cost()), true)) {
        return exit_usage;
    }
    if (!write_new_file(args[0], fleet::public_key_file(kp.pub), false)) {
        ::unlink(args[1].c_str());
        return exit_usage;
    }
    std::cout << "key " << fleet::key_id_text(kp.pub.id) << ": public " << args[0] << ", secret "
              << args[1] << (unencrypted ? " (unencrypted: keep it safe)" : " (encrypted)") << '\n';
    return exit_ok;
}

// The row checked the words: CHANNEL_DIR and PACK.qor, --key given, --sequence within range.
int publish_main(const command_args& a) {
    if (!have_random_source()) {
        return exit_usage;
    }
    const std::vector<std::string>& args = a.words;
    const auto key_file = a.text("--key");
    const auto password_file = a.text("--password-file");
    const auto go_live_text = a.text("--go-live");
    const auto report_url = a.text("--report-url");
    const auto sequence = a.number("--sequence");
    const std::int64_t now = epoch_now();
    fleet::publish_request req;
    req.channel_dir = args[0];
    req.pack = args[1];
    req.now = now;
    if (go_live_text) {
        auto t = parse_go_live(*go_live_text, now);
        if (!t) {
            return fail(error_code::bad_value,
                        "--go-live " + quoted_input(*go_live_text) +
                            ": seconds since 1970, 0 for at once, or +N with s, m, h or d");
        }
        req.go_live = *t;
    }
    if (report_url) {
        if (!fleet::valid_http_url(*report_url)) {
            return fail(error_code::bad_value, "--report-url " + quoted_input(*report_url) +
                                                   ": an http:// or https:// address");
        }
        req.report_url = *report_url;
    }
    if (sequence) {
        req.sequence = static_cast<std::uint64_t>(*sequence);
    }
    if (!is_dir(req.channel_dir)) {
        return fail(error_code::not_a_directory, quoted_input(req.channel_dir.string()));
    }
    const auto key = read_secret_key(
        *key_file,
        password_file ? std::optional<std::filesystem::path>(*password_file) : std::nullopt);
    if (!key) {
        return exit_usage;
    }
    auto done = fleet::publish_channel(req, *key);
    if (auto* e = fleet::error_of(done)) {
        return fail_advised(e->code, e->what);
    }
    const auto& index = std::get<fleet::channel_index>(done);
    std::cout << "sequence " << index.sequence << ": " << index.pack << " (" << index.size
              << " bytes), live "
              << (index.go_live == 0 ? std::string("at once")
                                     : "at " + std::to_string(index.go_live))
              << '\n';
    return exit_ok;
}

} // namespace

} // namespace qorlum::tool
