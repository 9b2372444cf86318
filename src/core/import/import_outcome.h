// What an import did, said truthfully: the reasons a refused or stopped import gives, the
// places a pack-file import looks, and the sounds the import could not deliver.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qorlum {

struct program;

// Why the import that just ended refused its pack or stopped, for one line. A pack refused for
// want of room beside the user messages says how many of each there are and how many user
// messages to delete.
std::string refusal_reason(const program& p);
// That line for a pack of `pack_messages` messages beside `user_messages` user messages.
std::string no_room_line(int pack_messages, int user_messages);
// Whether the refusal lies with the installation rather than with the pack: the pack is whole,
// and another copy of it would be refused the same way.
bool refused_for_the_installation(const program& p);

// The files a pack-file import of p opens, in the order it tries them: the pack given to the
// tool, or "audpck.qor" in the installation and then in `source_directory`.
std::vector<std::filesystem::path> pack_places(const program& p);

// Entries of the three tables that have no sound yet (slot -1): they are neither played nor
// listed until some import brings their audio.
int entries_waiting(const program& p);

// When no pack is in the places a pack-file import of p looks (none named): one line that says
// where it looked and what to do.
std::optional<std::string> missing_pack_line(const program& p);

// What an import whose pack was applied failed to deliver, in one line: its fault, a state that
// was not saved (`saved` false), sounds that failed their checksum, entries left without sound.
std::optional<std::string> shortfall(const program& p, int failed_sounds, bool saved);

// The first of `all` that exists.
std::optional<std::filesystem::path> first_present(const std::vector<std::filesystem::path>& all);

} // namespace qorlum
