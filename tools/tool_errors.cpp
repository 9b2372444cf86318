/*
 * Turns an error code into one line on stderr and the exit status that goes with it. A failing
 * command calls fail, which looks up the advice and hands it to the shared printer, or
 * fail_advised, which passes no advice because its detail carries it; the printer adds the wording
 * for the code itself. Two file-level names, the program and the command it runs, shape the line,
 * so they have to be set before the first failure that should mention them.
 */
#include "tool_errors.h"

#include "tool_registry.h"

#include <iostream>

namespace qorlum::tool {

// There is no default label here, so a compiler that warns about unhandled enumerators can point
// at a new code without a wording.
std::string_view error_text(tool_error e) {
    switch (e) {
    case tool_error::usage:
        return "bad arguments";
    case tool_error::not_a_directory:
        return "not an installation directory";
    case tool_error::unreadable_file:
        return "cannot read";
    case tool_error::unwritable_file:
        return "cannot write";
    case tool_error::bad_number:
        return "not a number";
    case tool_error::bad_manifest:
        return "bad manifest";
    case tool_error::bad_audio:
        return "bad audio file";
    case tool_error::too_many_entries:
        return "too many entries";
    case tool_error::bad_pack:
        return "bad pack";
    case tool_error::no_device:
        return "no such sound device";
    case tool_error::device_failed:
        return "sound device failed";
    case tool_error::bad_disk_set:
        return "cannot split into disks";
    case tool_error::locked:
        return "cannot lock the installation";
    case tool_error::import_failed:
        return "import failed";
    case tool_error::input_is_output:
        return "output would overwrite an input";
    case tool_error::bad_value:
        return "bad option value";
    case tool_error::no_such_message:
        return "no such message";
    case tool_error::recording_dropped:
        return "recording not stored";
    // Listed only to keep the switch complete; it leaves by the same way as a value outside the
    // enumeration and yields the generic word below.
    case tool_error::code_count:
        break;
    }
    return "error";
}

// New codes fall to the default, which the tool's tests catch: every code needs advice.
std::string_view error_advice(tool_error e) {
    switch (e) {
    case tool_error::usage:
        return "COMMAND --help shows the arguments";
    case tool_error::not_a_directory:
        return "give the directory that holds the installation (qorlum.dat)";
    case tool_error::unreadable_file:
        return "check that the file exists and may be read";
    case tool_error::unwritable_file:
        return "check the directory's permissions and the free space";
    case tool_error::bad_number:
        return "give a whole number in the range shown";
    case tool_error::bad_manifest:
        return "correct the manifest (the README describes its fields)";
    case tool_error::bad_audio:
        return "give an audio file libsndfile reads (WAV, FLAC, Ogg)";
    case tool_error::too_many_entries:
        return "leave entries out or split them over two packs";
    case tool_error::bad_pack:
        return "build the pack again or fetch a whole copy";
    case tool_error::no_device:
        return "qorlum-tool devices lists the device names";
    case tool_error::device_failed:
        return "check the device, or choose another with --device (qorlum-tool devices)";
    case tool_error::bad_disk_set:
        return "give more disks or other --cuts";
    case tool_error::locked:
        return "stop the player or command that holds it, then run this again";
    case tool_error::import_failed:
        return "qorlum-tool pack inspect shows what the pack holds";
    case tool_error::input_is_output:
        return "name another output file";
    case tool_error::bad_value:
        return "COMMAND --help lists the values it takes";
    case tool_error::no_such_message:
        return "qorlum-tool state dump DIR lists the messages";
    case tool_error::recording_dropped:
        return "record it again, louder and longer than 2 seconds";
    default:
        break;
    }
    // An empty view, which makes print_line leave out the "; " along with the advice.
    return {};
}

namespace {

// Only a view, so the characters belong to whoever set it; the command name below is a string and
// keeps its own copy.
std::string_view program_name = "qorlum-tool";
std::string running_command; // empty until a command of the program runs

// "COMMAND" in an advice stands for the program and the command it runs.
void print_line(tool_error e, std::string_view detail, std::string_view advice) {
    // The advice may be a view of a literal, so the placeholder is replaced in a copy.
    std::string text(advice);
    // Only the first occurrence is replaced. With the command "pack" running, "COMMAND --help
    // shows the arguments" becomes "qorlum-tool pack --help shows the arguments"; before a command
    // is named it becomes "qorlum-tool --help shows the arguments".
    if (const auto at = text.find("COMMAND"); at != std::string::npos) {
        std::string command(program_name);
        if (!running_command.empty()) {
            command += ' ' + running_command;
        }
        // 7 is the length of "COMMAND"; the two must change together.
        text.replace(at, 7, command);
    }
    std::cerr << program_name << ": " << error_text(e);
    if (!detail.empty()) {
        std::cerr << ": " << detail;
    }
    if (!text.empty()) {
        std::cerr << "; " << text;
    }
    std::cerr << '\n';
}

} // namespace

// Assigning to the string copies the characters, so the caller's buffer may go away afterwards.
void name_running_command(std::string_view name) {
    running_command = name;
}

void name_failing_program(std::string_view name) {
    program_name = name;
}

// The status is the same for every code, so a command that wants to end with exit_none has to
// return that itself. For example, no_device with the detail "hw:9" prints "qorlum-tool: no such
// sound device: hw:9; qorlum-tool devices lists the device names".
int fail(tool_error e, std::string_view detail) {
    print_line(e, detail, error_advice(e));
    return exit_usage;
}

int fail_advised(tool_error e, std::string_view detail_and_advice) {
    // The empty advice also means that a "COMMAND" inside the detail is printed as it stands,
    // since only the advice is searched for it.
    print_line(e, detail_and_advice, {});
    return exit_usage;
}

} // namespace qorlum::tool
