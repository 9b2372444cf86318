/*
 * Takes the words after the program's name from lookup to exit status. Options that stand alone,
 * such as --version, are answered first; then the first word finds its row, --help is looked for,
 * a programme is expanded and the checked words reach the verb. A verb with a run handler goes to
 * a listening player if it writes, and otherwise runs in an offline runtime. One without a handler
 * either has a local function or must find a player.
 */
#include "command_line.h"

#include "player_client.h"
#include "programme_option.h"
#include "tool_args.h"
#include "tool_completion.h"
#include "tool_errors.h"
#include "tool_help.h"
#include "tool_registry.h"

#include <algorithm>
#include <iostream>
#include <system_error>

namespace qorlum::cli {

namespace {

bool asks_for_help(const std::string& arg) {
    return arg == "--help" || arg == "-h";
}

// COMMAND --help: the command's row, wherever --help stands among its arguments.
int show_command_help(const std::string& name) {
    const command_row* help = find_command_help(name);
    if (help == nullptr) {
        return fail_advised(error_code::usage, "no help for command " + quoted_input(name) +
                                                   "; qorlum-tool --help lists the commands");
    }
    print_command_help(std::cout, *help);
    return exit_ok;
}

// A verb with a runtime handler, in the player that holds DIR or offline.
int run_handler(command_args& a, const offline_runtime::devices_fn& devices) {
    const verb_spec& verb = *a.verb;
    const std::filesystem::path dir = a.words.at(0);
    if (int rc = check_installation(dir); rc != exit_ok) {
        return rc;
    }
    std::error_code ec;
    // The error_code form does not throw: when the working directory cannot be read, cwd is left
    // empty and the command goes on.
    a.cwd = std::filesystem::current_path(ec);
    if (verb.prepare) {
        // An answer from prepare ends the command before a player is asked or the lock is taken.
        if (auto stop = verb.prepare(a)) {
            return print_answer(*stop);
        }
    }
    const bool writes = a.writes();
    if (writes) {
        // An answer from the player ends the command even when it is a failure; only an empty
        // result, when no player could be reached, leads to the offline run. A reading verb skips
        // this and loads the saved state itself.
        if (auto answer = ask_player(dir, a)) {
            return print_answer(*answer);
        }
    }
    time_source clock = system_time;
    // With --now the clock stands still: each reading in the offline runtime gives the same
    // number, however long the command takes.
    if (auto now = a.number("--now")) {
        clock = [t = static_cast<std::int32_t>(*now)] { return t; };
    }
    offline_runtime rt(dir, clock, devices);
    if (writes) {
        if (!rt.open_to_write()) {
            return exit_usage;
        }
    } else {
        // Reading takes no lock, so it also works while another process holds the installation.
        rt.open_to_read();
    }
    verb.run(rt, a);
    // Work the handler starts is stepped to its end inside start_work, so an answer it gives is
    // already here.
    if (!rt.result()) {
        return fail_advised(error_code::usage, "the command gave no answer"); // a handler's fault
    }
    return print_answer(*rt.result());
}

// A verb only a running player answers (pause): sent to the player in DIR; offline there is
// nothing to act on.
int run_on_player(const command_args& a) {
    const std::filesystem::path dir = a.words.at(0);
    if (int rc = check_installation(dir); rc != exit_ok) {
        return rc;
    }
    if (auto answer = ask_player(dir, a)) {
        return print_answer(*answer);
    }
    return fail_advised(error_code::not_running,
                        quoted_input(dir.string()) + ": " + std::string(a.row->name) +
                            " acts on a running player, and none runs there; start one with "
                            "qorlum-tool serve DIR, or qorlumr there");
}

int run_row(const command_row& row, const std::vector<std::string>& words,
            const offline_runtime::devices_fn& devices) {
    auto checked = check_words(row, words);
    if (auto* refused = std::get_if<command_answer>(&checked)) {
        return print_answer(*refused);
    }
    // A reference into checked, which therefore has to outlive the verb's run.
    command_args& a = std::get<command_args>(checked);
    // The order decides the route: a run handler wins over a local function, and a verb with
    // neither needs a running player.
    if (a.verb->run != nullptr) {
        return run_handler(a, devices);
    }
    if (!a.verb->local) {
        return run_on_player(a);
    }
    return a.verb->local(a);
}

} // namespace

int run_command_line(const std::vector<std::string>& args, offline_runtime::devices_fn devices) {
    // The checks below read args[0], so an empty list has to end here.
    if (args.empty()) {
        return fail_advised(error_code::usage, "no command; qorlum-tool --help lists the commands");
    }
    const std::vector<const command_row*> rows = tool_rows();
    if (asks_for_help(args[0])) {
        print_overview(std::cout, rows);
        return exit_ok;
    }
    if (args[0] == "--version") {
        std::cout << "qorlum-tool " << QORLUM_VERSION << '\n';
        return exit_ok;
    }
    if (args[0] == "--man") {
        write_man_page(std::cout, rows);
        return exit_ok;
    }
    if (args[0] == "--completion") {
        // Exactly two words are accepted: both a missing shell and an extra word after bash are
        // refused.
        if (args.size() != 2 || args[1] != "bash") {
            return fail_advised(error_code::usage,
                                "--completion takes the shell: qorlum-tool --completion bash");
        }
        write_bash_completion(std::cout, rows);
        return exit_ok;
    }
    if (args[0] == "--commands") {
        for (const command_row* r : rows) {
            std::cout << r->name << '\n';
        }
        return exit_ok;
    }
    const command_row* row = find_row(rows, args[0]);
    if (row == nullptr) {
        return fail_advised(error_code::usage, "unknown command " + quoted_input(args[0]) +
                                                   "; qorlum-tool --help lists the commands");
    }
    name_running_command(row->name);
    // --help among the options, not among the words after a "--" (a file named "--help").
    const auto options_end = std::find(args.begin() + 1, args.end(), "--");
    // Since args is not empty, begin() + 1 is at most end(), and a lone command simply gives an
    // empty range.
    if (std::any_of(args.begin() + 1, options_end, asks_for_help)) {
        return show_command_help(args[0]);
    }
    // Expanded only after the search for --help, so a programme option that would be refused does
    // not keep the command's help from being shown.
    programme_words expanded =
        expand_programme(*row, std::vector<std::string>(args.begin() + 1, args.end()));
    if (expanded.refusal) {
        return fail_advised(error_code::usage, *expanded.refusal + "; qorlum-tool " +
                                                   std::string(row->name) + " --help says more");
    }
    return run_row(*row, expanded.words, devices);
}

} // namespace qorlum::cli
