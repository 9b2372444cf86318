// The audio file store: the 200 numbered audio files "afl000.aud" .. "afl199.aud" of the
// installation directory and the in-memory slot flags that decide when a file may go.
//
// A file is deleted only when no table entry (and no parked partial import) refers to its slot,
// and never while a player holds it open: the `open` flag defers the deletion to
// `close_playback`. The mark-and-sweep `reclaim` over the tables lives in library/reclaim.h.
#pragma once

#include "library/raw_file.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>

namespace qorlum {

inline constexpr int slot_count = 200;

enum : std::uint8_t { slot_in_use = 0x01, slot_open = 0x02, slot_referenced = 0x04 };

inline bool valid_slot(int slot) {
    return slot >= 0 && slot < slot_count;
}

// "afl" + three digits + ".aud"; slot must be 0..199.
std::string audio_file_name(int slot);

class audio_store {
public:
    explicit audio_store(std::filesystem::path dir = ".") { set_directory(std::move(dir)); }

    const std::filesystem::path& directory() const { return dir_; }
    void set_directory(std::filesystem::path dir);
    // The slot's file. The 200 names are built with the directory, so the players opening and
    // closing files inside a buffer fill allocate nothing. An invalid slot gives an empty path.
    const std::filesystem::path& path_of(int slot) const;

    void clear_slot_flags() { flags_.fill(0); }
    std::uint8_t flags(int slot) const { return valid_slot(slot) ? flags_[slot] : 0; }
    std::array<std::uint8_t, slot_count>& flag_table() { return flags_; }

    // Lowest slot with neither in_use nor open set; -1 when there is none. Marks nothing.
    int find_free_slot() const;
    void mark_in_use(int slot);
    // Gives a sound up: clears in_use and deletes the file now, or at close_playback if open.
    void release_slot(int slot);

    // A writer's new sound file (truncating whatever a free slot's file held before).
    raw_file create_sound_file(int slot) const;

    // Opens the slot's file for reading and sets open; an invalid slot or missing file gives a
    // closed raw_file and changes nothing.
    raw_file open_for_playback(int slot);
    // Closes the file and clears open; deletes the file if the slot is no longer in use.
    void close_playback(int slot, raw_file& file);

    void delete_file(int slot) const { remove_file(path_of(slot)); }

private:
    std::filesystem::path dir_;
    std::array<std::filesystem::path, slot_count> paths_;
    std::array<std::uint8_t, slot_count> flags_{};
};

} // namespace qorlum
