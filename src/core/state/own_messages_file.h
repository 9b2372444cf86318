// "qorlum.own": which of the state file's user messages the shop made (model/own_messages.h),
// kept beside the state file so that file's layout stays as it is. Little-endian: "QLOM", a
// version byte (1), a byte that is 1 when the list is whole, the 64-bit fingerprint of the
// state file it was written with, a 16-bit count, that many identities (id, length: 32 bits,
// slot: 16 bits), and the 64-bit fingerprint of everything before it.
//
// It is replaced whole by every save, right after the state file (temporary file, flush,
// rename, directory flush), and read by every load beside the state it was written with. How it
// is read decides which marked messages the next import keeps, and no reading may lose one:
// - absent: an installation from before the list; a marked message is the shop's unless the
//   pack being applied lists its id and length;
// - unreadable, damaged, or written with another state (a save cut between the two files, a
//   load that fell back to the backup): every marked message with audio is taken for the
//   shop's, so an import may keep a pack's message twice but never drops one of the shop's.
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
// The temporary file of a save is this name with the saving process's id appended.
inline constexpr const char* own_messages_temp_name = "qorlum.own.tmp";

// FNV-1a over the bytes: ties the list to the one state file it belongs to.
std::uint64_t state_fingerprint(std::span<const std::uint8_t> bytes);

std::vector<std::uint8_t> encode_own_messages(const own_messages& own, std::uint64_t state);
struct own_messages_image {
    own_messages own;
    std::uint64_t state = 0; // the fingerprint of the state file it was written with
};
// Nothing when the bytes are not one whole, undamaged file.
std::optional<own_messages_image> decode_own_messages(std::span<const std::uint8_t> bytes);

// The list for the state file `state_bytes` just loaded into `messages`, read as the header says.
own_messages read_own_messages(const std::filesystem::path& dir,
                               std::span<const std::uint8_t> state_bytes,
                               const message_table& messages);
// Replaces the file durably; false when that fails (the file on disk is then the old one, or
// none).
bool write_own_messages(const std::filesystem::path& dir, const own_messages& own,
                        std::span<const std::uint8_t> state_bytes);

} // namespace qorlum
