// qorlum-tool console: the web console beside a player (src/console), in a process of its own,
// and the password it asks for. It stops on SIGTERM, SIGINT or SIGHUP.
#include "key_password.h"
#include "tool_args.h"
#include "tool_errors.h"
#include "tool_registry.h"

#include "console_server.h"
#include "password_file.h"

#include <csignal>
#include <fstream>
#include <iostream>
#include <sstream>

namespace qorlum::tool {

namespace {

int console_main(const command_args& a);
int password_main(const command_args& a);

const command_row console_row{
    "console",
    {"console DIR [--listen ADDRESS:PORT] [--tls-cert FILE --tls-key FILE] [--plain-http]",
     "console password DIR [--password-file FILE]"},
    "the web console of a running player",
    "Serves the console of the player running in DIR to a browser: what plays and what comes "
    "next, the messages with their rates and schedules, the level and the device, the user "
    "messages and the pack to load. It is a process of its own that talks to the player only "
    "through its control socket, as qorlum-tool does: when it fails, the player plays on. "
    "It listens on 127.0.0.1:8470 unless told otherwise; another address needs --tls-cert and "
    "--tls-key, or --plain-http. A browser logs in with the password that console password "
    "sets (at least 12 characters, stored as an Argon2id hash in DIR/console-password, mode "
    "0600). Exit 0 when stopped by a signal; 2 for bad arguments, no password set or an "
    "address it cannot listen on.",
    {{"--listen", "ADDRESS:PORT", "the numeric address and port to listen on (127.0.0.1:8470)"},
     {"--tls-cert", "FILE", "a PEM certificate: the console then speaks HTTPS"},
     {"--tls-key", "FILE", "the PEM private key of --tls-cert"},
     {"--plain-http", "",
      "listen on an address outside this machine without TLS (passwords then cross the "
      "network in the clear)",
      value_type::none},
     {"--password-file", "FILE",
      "read the new password from the file's first line instead of the terminal"}},
    {{.word = "password",
      .words = {{"DIR"}},
      .options = {"--password-file"},
      .local = password_main},
     {.words = {{"DIR"}},
      .options = {"--listen", "--tls-cert", "--tls-key", "--plain-http"},
      .local = console_main}}};

std::optional<std::string> read_pem(const command_args& a, std::string_view flag) {
    const auto given = a.text(flag);
    if (!given) {
        return std::nullopt;
    }
    std::ifstream in(a.path(*given));
    std::ostringstream text;
    text << in.rdbuf();
    if (!in) {
        return std::string();
    }
    return text.str();
}

int password_main(const command_args& a) {
    if (!is_dir(a.words[0])) {
        return fail(tool_error::not_a_directory, quoted_input(a.words[0]));
    }
    const auto file = a.text("--password-file");
    const auto password =
        key_password(file ? std::optional(a.path(*file)) : std::nullopt, true, "the console");
    if (!password) {
        return exit_usage;
    }
    if (const auto why = console::store_password(a.words[0], *password)) {
        return fail_advised(tool_error::bad_value, *why);
    }
    std::cout << "the console's password is set; it takes effect at the next login\n";
    return exit_ok;
}

int console_main(const command_args& a) {
    if (!is_dir(a.words[0])) {
        return fail(tool_error::not_a_directory, quoted_input(a.words[0]));
    }
    std::error_code ec;
    const std::filesystem::path dir = std::filesystem::absolute(a.words[0], ec);
    if (!console::read_password_hash(dir)) {
        return fail_advised(tool_error::usage,
                            "no console password is set in " + dir.string() +
                                "; set one with qorlum-tool console password DIR");
    }
    auto listen = console::parse_listen(a.text("--listen").value_or(console::default_listen));
    if (auto* why = std::get_if<std::string>(&listen)) {
        return fail_advised(tool_error::usage, *why);
    }
    console::console_config config{dir, std::get<console::listen_address>(listen), {}, {}};
    config.tls_cert = read_pem(a, "--tls-cert");
    config.tls_key = read_pem(a, "--tls-key");
    if (config.tls_cert.has_value() != config.tls_key.has_value()) {
        return fail_advised(tool_error::usage, "--tls-cert and --tls-key go together");
    }
    if ((config.tls_cert && config.tls_cert->empty()) ||
        (config.tls_key && config.tls_key->empty())) {
        return fail_advised(tool_error::unreadable_file,
                            "the --tls-cert or --tls-key file cannot be read");
    }
    const bool tls = config.tls_cert.has_value();
    if (!config.listen.loopback && !tls) {
        if (!a.has("--plain-http")) {
            return fail_advised(tool_error::usage,
                                config.listen.text +
                                    " is reachable from other machines: give --tls-cert and "
                                    "--tls-key, or --plain-http to send passwords in the clear");
        }
        std::cerr << "qorlum-tool console: warning: plain HTTP on " << config.listen.text
                  << ": the password crosses the network in the clear\n";
    }
    // The quit signals wait for sigwait below; every thread the server starts inherits the mask.
    sigset_t quit{};
    sigemptyset(&quit);
    sigaddset(&quit, SIGTERM);
    sigaddset(&quit, SIGINT);
    sigaddset(&quit, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &quit, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    int signal = 0;
    {
        console::console_server server(config);
        if (const auto why = server.start()) {
            return fail_advised(tool_error::usage, *why);
        }
        std::cerr << "qorlum-tool console: serving " << dir.string() << " on "
                  << (tls ? "https://" : "http://") << config.listen.text << "/" << std::endl;
        sigwait(&quit, &signal);
    }
    std::cerr << "qorlum-tool console: stopped (" << strsignal(signal) << ")" << std::endl;
    return exit_ok;
}

const tool_command console_cmd{console_row};

} // namespace

} // namespace qorlum::tool
