// The state file "qorlum.dat": settings, the three tables, the pack texts, the reminder and the
// load source, in one little-endian layout of 506 + 62M + 39(B + L) bytes.
//
// A save never damages what is on disk: it writes "qorlum.tmp.<pid>" in the same directory,
// flushes it, keeps the good file it replaces as "qorlum.bak" (the first save makes the backup
// from its own file) and renames the new one over "qorlum.dat". The audio files the replaced
// file named stay until the rename is on the disk; only then does the save delete those it
// gave up. A load takes a file only whole: one whose length is not what its counts imply is not
// loaded at all, and the previous good copy ("qorlum.bak") is tried instead; with neither, the
// defaults stay. A writer's load keeps a damaged "qorlum.dat" as "qorlum.dat.damaged". Beside
// it, every save writes and every load reads which user messages the shop made
// (own_messages_file.h).
#pragma once

#include "library/records.h"
#include "library/state_blocks.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qorlum {

struct program;

inline constexpr const char* state_file_name = "qorlum.dat";
inline constexpr const char* state_backup_name = "qorlum.bak";
inline constexpr const char* state_damaged_name = "qorlum.dat.damaged";
// The temporary file of a save is this name with the saving process's id appended.
inline constexpr const char* state_temp_name = "qorlum.tmp";
inline constexpr std::size_t state_fixed_size = 506;

// A state file's content, parsed but not yet applied. The tables hold every stored entry, also
// beyond the table capacities (applying keeps the last `capacity` of them).
struct state_image {
    settings_block settings;
    std::vector<mes_blk> messages;
    std::vector<mus_blk> background_music;
    std::vector<mus_blk> linked_music;
    pack_info_block pack_info;
    reminder_block reminder;
    load_source_block load_source;
};

// The bytes a save would write now. While an import runs (from its descriptor's application to
// its end) they hold the tables and pack texts as they were before it: only the save after the
// run commits the import, so a file saved meanwhile still names the audio it had.
std::vector<std::uint8_t> encode_state(const program& p);
// The whole file, or nothing when its length does not match its counts.
std::optional<state_image> decode_state(std::span<const std::uint8_t> bytes);
void apply_state(const state_image& image, program& p);

enum class state_origin { defaults, file, backup };

// Fills the tables and blocks from the state file, then runs the reclaim. A missing or damaged
// file (and backup) leaves the defaults and runs no reclaim. The player ignores the result; it
// says where the state came from.
state_origin load_state(program& p);
struct state_load_report {
    state_origin origin = state_origin::defaults;
    bool damaged = false; // a qorlum.dat was there and could not be loaded
    std::string message;  // one line for the user when damaged, else empty
};
// Loads as load_state does, for the directory's one writer (it holds the installation lock):
// the temporary files a writer killed mid-save left behind are removed first, audio files that
// neither qorlum.dat nor qorlum.bak names (a killed writer's leftovers) go after a clean load, and
// a damaged qorlum.dat is kept as qorlum.dat.damaged.
state_load_report load_state_to_write(program& p);
// Runs the reclaim, then writes the state file. Returns whether the file was written; the
// callers of the system carry on either way.
bool save_state(program& p);

} // namespace qorlum
