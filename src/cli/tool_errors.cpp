/*
 * Formats failures into one line on standard error and hands back the exit status that belongs to
 * the code. The program and command names are process-wide state without a lock, set before a
 * failure is printed so that the advice can name them.
 */
#include "tool_errors.h"

#include "journal_stream.h"

#include <iostream>

namespace qorlum::cli {

namespace {

// A view, which does not own its text, while running_command keeps a copy.
std::string_view program_name = "qorlum-tool";
std::string running_command; // empty until a command of the program runs

// "COMMAND" in an advice stands for the program and the command it runs.
void print_line(error_code e, std::string_view detail, std::string_view advice) {
    std::string text(advice);
    // Only the first "COMMAND" (7 characters) is replaced: while plays runs, "COMMAND --help"
    // becomes "qorlum-tool plays --help".
    if (const auto at = text.find("COMMAND"); at != std::string::npos) {
        std::string command(program_name);
        if (!running_command.empty()) {
            command += ' ' + running_command;
        }
        text.replace(at, 7, command);
    }
    std::cerr << priority_prefix(log_priority::failure) << program_name << ": "
              << error_line(e, detail, text) << '\n';
}

} // namespace

void name_running_command(std::string_view name) {
    running_command = name;
}

void name_failing_program(std::string_view name) {
    program_name = name;
}

int fail(error_code e, std::string_view detail) {
    print_line(e, detail, error_advice(e));
    return error_exit(e);
}

int fail_advised(error_code e, std::string_view detail_and_advice) {
    print_line(e, detail_and_advice, {});
    return error_exit(e);
}

int print_answer(const command_answer& a) {
    // Flushed first so that the output comes before the error line when both go to one terminal.
    std::cout << a.out << std::flush;
    if (a.error) {
        print_line(*a.error, a.detail, a.advised ? std::string_view{} : error_advice(*a.error));
    }
    return a.exit;
}

} // namespace qorlum::cli
