// "qorlum.own": which of the state file's user messages the shop made (model/own_messages.h),
// kept beside the state file so that file's layout stays as it is.
//
// The file holds one or two lists, each tied to the one state file it goes with by that file's
// fingerprint: the list of the state a save is writing, then the list of the state file that
// save replaces (which becomes qorlum.bak). Every save replaces it whole (staged file, flush,
// rename, directory flush) before it renames the new state file into place, so whether a save
// is cut before, between or after the two renames, and whether a load takes qorlum.dat or
// falls back to qorlum.bak, the state loaded finds its own list.
//
// Little-endian: "QLOM", a version byte (1), the number of lists (1 or 2); per list the state
// file's 64-bit fingerprint, a byte that is 1 when the list is whole, a 16-bit count and that
// many identities (id, length: 32 bits, slot: 16 bits); then the 64-bit fingerprint of all
// before it.
//
// How it is read decides which marked messages the next import keeps, and no reading may lose
// one of the shop's:
// - absent: an installation from before the list; a marked message is the shop's unless the
//   pack being applied lists its id and length;
// - unreadable, damaged, or with no list for the state loaded (a state written by a program
//   that did not keep the list): every marked message with audio is taken for the shop's, so an
//   import may keep a pack's message twice but never drops one of the shop's.
#pragma once

#include "library/blklist.h"
#include "model/own_messages.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

namespace qorlum {

inline constexpr const char* own_messages_file_name = "qorlum.own";
// The staged file of a save is this name with the saving process's id appended.
inline constexpr const char* own_messages_temp_name = "qorlum.own.tmp";

// FNV-1a over the bytes: ties a list to the one state file it belongs to.
std::uint64_t state_fingerprint(std::span<const std::uint8_t> bytes);

struct own_messages_list {
    std::uint64_t state = 0; // the fingerprint of the state file it goes with
    own_messages own;
};
// One or two lists.
std::vector<std::uint8_t> encode_own_messages(std::span<const own_messages_list> lists);
// Nothing when the bytes are not one whole, undamaged file.
std::optional<std::vector<own_messages_list>>
decode_own_messages(std::span<const std::uint8_t> bytes);

// The list for the state file `state_bytes` just loaded into `messages`, read as the header says.
own_messages read_own_messages(const std::filesystem::path& dir,
                               std::span<const std::uint8_t> state_bytes,
                               const message_table& messages);
// Replaces the file with `own` for the state `state_bytes` and, after it, the list the file
// holds for `replaced` (the state file on disk now, when there is a good one). False when that
// fails: the file on disk is then the old one.
bool write_own_messages(const std::filesystem::path& dir, const own_messages& own,
                        std::span<const std::uint8_t> state_bytes,
                        std::optional<std::span<const std::uint8_t>> replaced);

} // namespace qorlum
