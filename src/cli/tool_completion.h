// bash completion for qorlum-tool, written from its command table (tool_registry.h): the
// commands, each command's verbs, the options a verb takes, and for a value or a word what its
// name in the table says it is: a directory ("DIR", "REPORT_DIR", "PATH"), a file ("FILE",
// "AUDIOFILE", "FILE.svg", "MANIFEST.json") or one of the words it lists ("slin|ulaw|alaw").
// The build writes it with `qorlum-tool --completion bash`, so it never drifts from the table.
#pragma once

#include "control/command_table.h"

#include <ostream>
#include <span>
#include <string>
#include <string_view>

namespace qorlum::cli {

// What a value or word completes to, from how the table names it.
enum class completion_kind { none, directory, file, choice };
completion_kind completion_of(std::string_view placeholder);

// The script for bash: a function and its `complete -F` line for qorlum-tool.
void write_bash_completion(std::ostream& out, std::span<const command_row* const> rows);

} // namespace qorlum::cli
