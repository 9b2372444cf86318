// qorlum-tool console: the web console beside a player (src/console, the program qorlum-console),
// in a process of its own, and the password it asks for.
#include "key_password.h"
#include "tool_args.h"
#include "tool_errors.h"
#include "tool_libraries.h"
#include "tool_registry.h"

#include "password_file.h"

#include "install/run_mode.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>

namespace qorlum::tool {

namespace {

int console_main(const command_args& a);
int password_main(const command_args& a);

// Two forms share the row: the entry with .word is chosen by the word password, the one without is
// plain console DIR. Each lists its own flags, so --password-file belongs to the first, and the
// listening and TLS flags to the second.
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

// Runs in the tool itself, without starting qorlum-console. The order is directory, password,
// store, so a wrong DIR is refused before the user is asked to type anything.
int password_main(const command_args& a) {
    if (!is_dir(a.words[0])) {
        return fail(error_code::not_a_directory, quoted_input(a.words[0]));
    }
    const auto file = a.text("--password-file");
    const auto password =
        key_password(file ? std::optional(a.path(*file)) : std::nullopt, true, "the console");
    if (!password) {
        return exit_usage;
    }
    if (const auto why = console::store_password(a.words[0], *password)) {
        return fail_advised(error_code::bad_value, *why);
    }
    std::cout << "the console's password is set; it takes effect at the next login\n";
    return exit_ok;
}

// The console is its own program beside this one (qorlum-console, which alone links the HTTP
// server and its TLS): the player and every other command map none of it.
int console_main(const command_args& a) {
    // Beside the tool in the build tree, under lib/qorlum in the package.
    const std::filesystem::path beside = running_program_directory();
    // With ec, a failed look counts as not there instead of throwing, and the packaged path is
    // used.
    std::error_code ec;
    // A tool in /usr/bin without the program beside it turns to /usr/lib/qorlum/qorlum-console.
    // That second path is not tested; if it is absent too, execv fails and the message below names
    // it.
    const std::filesystem::path program =
        std::filesystem::exists(beside / "qorlum-console", ec)
            ? beside / "qorlum-console"
            : beside.parent_path() / "lib" / "qorlum" / "qorlum-console";
    std::vector<std::string> words = a.line();
    std::vector<char*> argv = {const_cast<char*>("qorlum-console")};
    // argv points into the strings of words, so words must neither change nor go away before
    // execv.
    for (std::string& w : words) {
        argv.push_back(w.data());
    }
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    // On success execv does not return: the console takes over this process, its id included.
    // Reaching this line means the start failed, and errno holds why.
    return fail_advised(error_code::unreadable_file,
                        quoted_input(program.string()) + " cannot be started (" +
                            std::strerror(errno) + "); reinstall the package");
}

// Defined after console_row, because objects of one source file are initialised in order of
// definition and this one is built from the row.
const tool_command console_cmd{console_row};

} // namespace

} // namespace qorlum::tool
