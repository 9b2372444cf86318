// The one table of qorlum-tool's error texts. Every error line the tool prints comes from here,
// so each failure has one wording and a test can walk every code.
#pragma once

#include "text/input_quote.h" // every error line quotes its user input through it

#include <cstddef>
#include <string>
#include <string_view>

namespace qorlum::tool {

using qorlum::clipped_input;
using qorlum::quoted_input;

enum class tool_error {
    usage,             // wrong arguments
    not_a_directory,   // DIR does not exist or is not a directory
    unreadable_file,   // a file that should be read could not be
    unwritable_file,   // a file that should be written could not be
    bad_number,        // a number argument that does not parse
    bad_manifest,      // a pack manifest that does not parse or names a bad field
    bad_audio,         // an audio file libsndfile cannot read or that cannot be converted
    too_many_entries,  // more entries than a table holds
    bad_pack,          // a pack that cannot be read at all
    no_device,         // a sound device name that no device has
    device_failed,     // a sound device that cannot be opened
    bad_disk_set,      // a pack that cannot be laid out over the disks asked for
    locked,            // another writer holds the installation, or its lock cannot be made
    import_failed,     // an import that was refused, stopped or left sounds out
    input_is_output,   // an output path that names one of the command's own inputs
    bad_value,         // an option value that is none of those the option takes
    no_such_message,   // a message index past the message table
    recording_dropped, // a recording the telephone processing abandoned

    code_count // not a code: the number of codes above (add new codes before it)
};

std::string_view error_text(tool_error e);
// The code's name as written above ("no_such_message"): how a running player names the error
// of a command it ran for the tool.
std::string_view error_name(tool_error e);
// What the user can do about it, in a few words.
std::string_view error_advice(tool_error e);

// The command being run, named in the advice instead of "COMMAND".
void name_running_command(std::string_view name);

// Prints "qorlum-tool: <text>: <detail>; <advice>" on stderr, one line, and returns exit_usage.
int fail(tool_error e, std::string_view detail = {});

// The same for a detail that already says what to do: the table's advice is left out.
int fail_advised(tool_error e, std::string_view detail_and_advice);

// The program the error lines name, "qorlum-tool" unless a program that shares this table (the
// screenshot program) names itself; `name` must outlive every later `fail`.
void name_failing_program(std::string_view name);

} // namespace qorlum::tool
