// The one table of the system's errors: every failure a command, the control socket or a window
// reports has a code here, and the code's row holds its name, its one-line text, what the user
// can do about it and the exit status a command ends with. The module error types (pack_error,
// lock_refusal, ...) map into these codes (error_mapping.h in control/); a test walks every row.
//
// To add a code: add it to the enum before code_count and give it its row in error_table.cpp
// (the rows are in the enum's order, which the table's test checks).
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qorlum {

// Exit statuses shared by every command.
inline constexpr int exit_ok = 0;
inline constexpr int exit_none = 1;        // ran, but found nothing to do (e.g. no pack applied)
inline constexpr int exit_usage = 2;       // bad arguments or unreadable input; nothing written
inline constexpr int exit_not_running = 3; // no player runs in the directory asked about
// A player refused because another writer holds its installation: running it again cannot
// help until that one ends, so a service manager is not to restart it (sysexits' EX_TEMPFAIL).
inline constexpr int exit_locked = 75;

enum class error_code {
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
    not_running,       // no player runs in the directory a question is asked of
    transfer_failed,   // a transfer to or from a channel's server that did not complete
    bad_signature,     // a signature that is not one, or not of the file and key it is for
    bad_channel,       // a channel's index, a subscription or a report that does not parse
    no_such_directory, // a directory (a channel's, the reports') that does not exist
    wrong_password,    // a secret key's password that does not open it
    file_exists,       // a file to be made exists already and is never replaced
    weak_password,     // a password too short, or an empty password file
    other_channel,     // a subscription to another channel over one that has taken packs

    code_count // not a code: the number of codes above (add new codes before it)
};

struct error_row {
    error_code code;
    std::string_view name;   // the code as written above: how the control socket names it
    std::string_view text;   // what failed, a few words: "no such message"
    std::string_view advice; // what to do; "COMMAND" stands for the program and its command
    int exit_status;         // what a command that fails so ends with
};

// Every row, in the enum's order.
std::span<const error_row> error_rows();
const error_row& error_of(error_code e);
// The code a name stands for (an answer of the control socket), nothing for an unknown name.
std::optional<error_code> error_named(std::string_view name);

inline std::string_view error_name(error_code e) {
    return error_of(e).name;
}
inline std::string_view error_text(error_code e) {
    return error_of(e).text;
}
inline std::string_view error_advice(error_code e) {
    return error_of(e).advice;
}
inline int error_exit(error_code e) {
    return error_of(e).exit_status;
}

// A failure as one line says it, the same in a command's error line and in a window's box:
// "<text>: <detail>; <advice>", the detail and the advice left out when empty.
std::string error_line(error_code e, std::string_view detail, std::string_view advice = {});

} // namespace qorlum
