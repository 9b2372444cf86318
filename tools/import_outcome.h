// What an import did, said truthfully: the reasons a refused or stopped import gives, the
// places a pack-file import looks, and the sounds the import could not deliver.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace qorlum {
struct program;
}

namespace qorlum::tool {

// Why the import that just ended refused its pack or stopped, for one line.
std::string refusal_reason(const program& p);

// The files a pack-file import of p opens, in the order it tries them: the pack given to the
// tool, or "audpck.qor" in the installation and then in `source_directory`.
std::vector<std::filesystem::path> pack_places(const program& p);

// Entries of the three tables that have no sound yet (slot -1): they are neither played nor
// listed until some import brings their audio.
int entries_waiting(const program& p);

} // namespace qorlum::tool
