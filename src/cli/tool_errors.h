// The programs' error lines, printed from the core's one error table (errors/error_table.h):
// "qorlum-tool: <text>: <detail>; <advice>" on stderr, one line per failure.
#pragma once

#include "control/command_answer.h"
#include "errors/error_table.h"
#include "text/input_quote.h" // every error line quotes its user input through it

#include <string_view>

namespace qorlum::cli {

using qorlum::clipped_input;
using qorlum::error_code;
using qorlum::quoted_input;

// The command being run, named in the advice instead of "COMMAND".
void name_running_command(std::string_view name);

// Prints "qorlum-tool: <text>: <detail>; <advice>" on stderr, one line, and returns the code's
// exit status (2 for most, 3 when no player runs).
int fail(error_code e, std::string_view detail = {});

// The same for a detail that already says what to do: the table's advice is left out.
int fail_advised(error_code e, std::string_view detail_and_advice);

// Prints what an answer says (its standard output, then its error line) and returns its exit
// status.
int print_answer(const command_answer& a);

// The program the error lines name, "qorlum-tool" unless a program that shares this table (the
// screenshot program) names itself; `name` must outlive every later `fail`.
void name_failing_program(std::string_view name);

} // namespace qorlum::cli
