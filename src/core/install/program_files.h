// The files the system itself keeps in an installation directory, and their removal.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace qorlum {

inline constexpr const char* player_file_name = "qorlumr";
inline constexpr const char* uninstaller_file_name = "uninst";
inline constexpr const char* help_file_name = "qorlum.html";

// The names of the pieces an installation extracts, in the order they are put in place: the
// player goes last, so a directory that has one has everything it starts from.
std::vector<std::string> installed_piece_names();

// Every name the system creates in its directory: the pieces, the state file and its backup,
// the lock, the device list, the audio files "afl000.aud".."afl199.aud", the disk import's
// "a.tmp".."d.tmp", the recording "rec.tmp" and a running player's "ctlrec.tmp".
std::vector<std::string> program_file_names();

// Deletes from `dir` every file of those names, the damaged state file a load kept, and the
// temporary files a killed save or installation left; files of any other name stay. Missing
// files are skipped. Returns one line per file that is there and could not be deleted.
std::vector<std::string> delete_program_files(const std::filesystem::path& dir);

} // namespace qorlum
