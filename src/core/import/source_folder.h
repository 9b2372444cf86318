// The folder a pack-file import looks in after the installation, as the user chose it, kept
// whole however long it is.
//
// The state file's `source_directory` holds 45 characters. A longer folder is stored as the
// installer stores one: relative to the installation directory when that fits, and otherwise
// whole in "qorlum.folder" beside the state file, with `source_directory` "./" (the
// installation itself, which is what a reader that knows nothing of the file takes it for).
#pragma once

#include <cstddef>
#include <string>

namespace qorlum {

struct program;

inline constexpr const char* source_folder_file_name = "qorlum.folder";

// The load dialog's directory field keeps at most 45 characters, two fewer than the block's
// 47: a longer text would be cut the first time the field is left.
inline constexpr std::size_t source_directory_limit = 45;

// The folder as the import reads it: the whole text of "qorlum.folder" when the block holds
// "./" and the file is there, else the block's text.
std::string source_folder(const program& p);

// Stores `folder` as the load source's directory. False when it had to go into "qorlum.folder"
// and that file could not be written (the block is then left as it was).
bool store_source_folder(program& p, const std::string& folder);

} // namespace qorlum
