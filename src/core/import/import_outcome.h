// What an import did, said truthfully: the reasons a refused or stopped import gives, the
// places a pack-file import looks, and the sounds the import could not deliver.
#pragma once

#include "pack/pack_error.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qorlum {

struct program;

// Who reads an import's words: one line (a command, the control socket, a log) or a window's
// box, which speaks in sentences and names the window's own ways out. Each text is written once
// here; the box has wording of its own only where the window offers something the line does not.
enum class import_reader { line, box };

// What to do about an import that ended with `e` (from disks or from a pack file).
std::string_view import_advice(pack_error e, bool from_disks, import_reader r);

// Why the import that just ended refused its pack or stopped, for one line. A pack refused for
// want of room beside the user messages says how many of each there are and how many user
// messages to delete.
std::string refusal_reason(const program& p);
// The same for the load dialog's box: what is wrong, then what the user can do about it.
std::string refusal_box_text(const program& p);
// The refusal of a pack of `pack_messages` messages beside `user_messages` user messages that
// do not fit the table together: the counts, then how many user messages to delete.
std::string no_room_text(int pack_messages, int user_messages, import_reader r);
inline std::string no_room_line(int pack_messages, int user_messages) {
    return no_room_text(pack_messages, user_messages, import_reader::line);
}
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
