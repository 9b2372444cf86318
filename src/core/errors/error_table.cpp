/*
 * Keeps the name, text, advice and exit status of each error code in one constant table, and
 * answers lookups by code or by name. error_of uses the code's number as the index and never
 * compares the code stored in the row, while error_named searches the names and returns that
 * stored code. A row out of the enum's order would therefore make the two disagree, so a new code
 * and its row must go in at the same place.
 */
#include "errors/error_table.h"

#include <array>

namespace qorlum {

namespace {

using enum error_code;

// One row per code, in the enum's order. An import that did not happen and a recording that was
// dropped are outcomes (exit 1: nothing changed), not faults of the command line.
constexpr std::array<error_row, static_cast<std::size_t>(code_count)> rows = {{
    {usage, "usage", "bad arguments", "COMMAND --help shows the arguments", exit_usage},
    {not_a_directory, "not_a_directory", "not an installation directory",
     "give the directory that holds the installation (qorlum.dat)", exit_usage},
    {unreadable_file, "unreadable_file", "cannot read",
     "check that the file exists and may be read", exit_usage},
    {unwritable_file, "unwritable_file", "cannot write",
     "check the directory's permissions and the free space", exit_usage},
    {bad_number, "bad_number", "not a number", "give a whole number in the range shown",
     exit_usage},
    {bad_manifest, "bad_manifest", "bad manifest",
     "correct the manifest (man 5 qorlum-manifest describes its fields)", exit_usage},
    {bad_audio, "bad_audio", "bad audio file",
     "give an audio file libsndfile reads (WAV, FLAC, Ogg)", exit_usage},
    {too_many_entries, "too_many_entries", "too many entries",
     "leave entries out or split them over two packs", exit_usage},
    {bad_pack, "bad_pack", "bad pack", "build the pack again or fetch a whole copy", exit_usage},
    {no_device, "no_device", "no such sound device", "qorlum-tool devices lists the device names",
     exit_usage},
    {device_failed, "device_failed", "sound device failed",
     "check the device, or choose another with --device (qorlum-tool devices)", exit_usage},
    {bad_disk_set, "bad_disk_set", "cannot split into disks", "give more disks or other --cuts",
     exit_usage},
    {locked, "locked", "cannot lock the installation",
     "stop the player or command that holds it, then run this again", exit_usage},
    {import_failed, "import_failed", "import failed",
     "qorlum-tool pack inspect shows what the pack holds", exit_none},
    {input_is_output, "input_is_output", "output would overwrite an input",
     "name another output file", exit_usage},
    {bad_value, "bad_value", "bad option value", "COMMAND --help lists the values it takes",
     exit_usage},
    {no_such_message, "no_such_message", "no such message",
     "qorlum-tool state dump DIR lists the messages", exit_usage},
    {recording_dropped, "recording_dropped", "recording not stored",
     "record it again, louder and longer than 2 seconds", exit_none},
    // As `systemctl status` ends for a unit that is not running: a script tells "nobody plays
    // here" from a bad command line.
    {not_running, "not_running", "no player is running",
     "start one with qorlum-tool serve DIR, or qorlumr there", exit_not_running},
    {transfer_failed, "transfer_failed", "transfer failed",
     "check the network and the channel's address, then run COMMAND again", exit_usage},
    {bad_signature, "bad_signature", "signature refused",
     "publish the channel again with its own secret key, or subscribe with the right public key",
     exit_usage},
    {bad_channel, "bad_channel", "bad channel file",
     "publish the channel again, or subscribe again (qorlum-tool subscribe)", exit_usage},
    {no_such_directory, "no_such_directory", "no such directory",
     "check the path, or make the directory first", exit_usage},
    {wrong_password, "wrong_password", "wrong password",
     "give the password the secret key was made with (or the --password-file holding it)",
     exit_usage},
    {file_exists, "file_exists", "the file exists",
     "name a new file, or move the old one away first", exit_usage},
    {weak_password, "weak_password", "password not taken",
     "give at least 12 characters, on the terminal or as the first line of --password-file",
     exit_usage},
    {other_channel, "other_channel", "the installation follows another channel",
     "subscribe again with --reset to follow the new channel from its first sequence", exit_usage},
}};

} // namespace

// The rows come in the enum's order and live as long as the program, so a caller may keep the span
// or pointers into it.
std::span<const error_row> error_rows() {
    return rows;
}

// bad_number is the fifth row, so its code must have the value 4. A value outside the table, such
// as one cast from a wrong integer, gets the first row, usage, so the caller always has a row to
// print; a negative value becomes a huge index in the cast and ends there too.
const error_row& error_of(error_code e) {
    const auto i = static_cast<std::size_t>(e);
    return rows[i < rows.size() ? i : 0];
}

// Builds "text: detail; advice", leaving out an empty part together with its separator. With the
// text "not a number", the detail "abc" and no advice, the line is "not a number: abc". The advice
// in the code's row is not added by itself: a caller who wants it printed has to pass it. No
// newline is appended, and the result is a string of its own, so the views passed in need not
// outlive the call.
std::string error_line(error_code e, std::string_view detail, std::string_view advice) {
    std::string line(error_text(e));
    if (!detail.empty()) {
        line.append(": ").append(detail);
    }
    if (!advice.empty()) {
        line.append("; ").append(advice);
    }
    return line;
}

// Matches the short name exactly, case included, and not the readable text: "bad_number" is found,
// "not a number" is not. Names must differ from each other, since the first match wins. Unlike
// error_of, an unknown name gives nothing instead of the usage row, so the caller can tell it from
// a real usage error.
std::optional<error_code> error_named(std::string_view name) {
    for (const error_row& r : rows) {
        if (r.name == name) {
            return r.code;
        }
    }
    return std::nullopt;
}

} // namespace qorlum
