/*
 * Checks the console's command line, then serves until a quit signal comes. console_program finds
 * the console row in the table, checks the words against it and hands them to the password verb's
 * own handler or to run_console. There each refusal of an option comes before the server is made,
 * so no socket is opened for a setup that is turned down.
 */
#include "console_run.h"

#include "console_server.h"
#include "password_file.h"

#include "tool_args.h"
#include "tool_errors.h"
#include "tool_registry.h"

#include <csignal>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>

namespace qorlum::console {

namespace {

using cli::fail;
using cli::fail_advised;
using cli::is_dir;

// Three results that run_console tells apart: nothing when the option was not given, an empty
// string when the file cannot be read, otherwise its text. An empty file also gives an empty
// string and is refused the same way.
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

} // namespace

// Needs at least one word, the directory; check_words has been over the words before
// console_program calls this.
int run_console(const command_args& a) {
    if (!is_dir(a.words[0])) {
        return fail(error_code::not_a_directory, quoted_input(a.words[0]));
    }
    std::error_code ec;
    const std::filesystem::path dir = std::filesystem::absolute(a.words[0], ec);
    if (!read_password_hash(dir)) {
        return fail_advised(error_code::usage,
                            "no console password is set in " + dir.string() +
                                "; set one with qorlum-tool console password DIR");
    }
    auto listen = parse_listen(a.text("--listen").value_or(default_listen));
    if (auto* why = std::get_if<std::string>(&listen)) {
        return fail_advised(error_code::usage, *why);
    }
    console_config config{dir, std::get<listen_address>(listen), {}, {}};
    config.tls_cert = read_pem(a, "--tls-cert");
    config.tls_key = read_pem(a, "--tls-key");
    // Past this check the certificate alone tells whether TLS is on.
    if (config.tls_cert.has_value() != config.tls_key.has_value()) {
        return fail_advised(error_code::usage, "--tls-cert and --tls-key go together");
    }
    if ((config.tls_cert && config.tls_cert->empty()) ||
        (config.tls_key && config.tls_key->empty())) {
        return fail_advised(error_code::unreadable_file,
                            "the --tls-cert or --tls-key file cannot be read");
    }
    const bool tls = config.tls_cert.has_value();
    // A loopback address may use plain HTTP without a word. Any other needs TLS or an explicit
    // --plain-http, and the latter still prints the warning.
    if (!config.listen.loopback && !tls) {
        if (!a.has("--plain-http")) {
            return fail_advised(error_code::usage,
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
    // A browser that hangs up in the middle of a reply would otherwise raise SIGPIPE, which by
    // default ends the whole process.
    std::signal(SIGPIPE, SIG_IGN);
    int signal = 0;
    {
        // The inner block ends the server before the "stopped" line is printed.
        console_server server(config);
        if (const auto why = server.start()) {
            return fail_advised(error_code::usage, *why);
        }
        std::cerr << "qorlum-tool console: serving " << dir.string() << " on "
                  << (tls ? "https://" : "http://") << config.listen.text << "/" << std::endl;
        // A signal that came since the mask was set is still pending and is taken at once, so a
        // quit during start-up is not lost.
        sigwait(&quit, &signal);
    }
    std::cerr << "qorlum-tool console: stopped (" << strsignal(signal) << ")" << std::endl;
    return exit_ok;
}

int console_program(const std::vector<std::string>& words) {
    cli::name_running_command("console");
    const auto rows = cli::tool_rows();
    const command_row* row = find_row(rows, "console");
    if (row == nullptr) {
        return fail_advised(error_code::usage, "this program has no console command");
    }
    auto checked = check_words(*row, words);
    if (auto* refused = std::get_if<command_answer>(&checked)) {
        return cli::print_answer(*refused);
    }
    command_args& args = std::get<command_args>(checked);
    std::error_code ec;
    args.cwd = std::filesystem::current_path(ec);
    if (args.verb->word == "password") {
        return args.verb->local(args);
    }
    return run_console(args);
}

} // namespace qorlum::console
