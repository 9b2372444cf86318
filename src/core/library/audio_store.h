// The audio file store: the 200 numbered audio files "afl000.aud" .. "afl199.aud" of the
// installation directory and the in-memory slot flags that decide when a file may go.
//
// A file is deleted only when no table entry (and no parked partial import) refers to its slot,
// and never while a player holds it open: the `open` flag defers the deletion to
// `close_playback`. The mark-and-sweep `reclaim` over the tables lives in state/reclaim.h.
//
// Beside the flags the store keeps pins: a pinned slot's file is neither handed out, truncated
// nor deleted, whatever its flags say. The state file pins the slots the file on disk names, so
// the last saved installation stays playable until a new file has replaced it; an import pins
// the slots of the tables it may have to put back; a run that found the state file damaged pins
// every audio file it found. A file whose last pin goes while no flag holds it is deleted then.
#pragma once

#include "library/raw_file.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>

namespace qorlum {

inline constexpr int slot_count = 200;
using slot_set = std::array<bool, slot_count>;

enum : std::uint8_t { slot_in_use = 0x01, slot_open = 0x02, slot_referenced = 0x04 };

// Why a slot is pinned; a slot may have several reasons at once.
enum : std::uint8_t {
    pin_saved = 0x01,     // named by the state file on disk
    pin_import = 0x02,    // named by the tables an import may put back
    pin_kept = 0x04,      // an audio file found on a run that started from a damaged state file
    pin_recording = 0x08, // the new audio file a recording's processing is writing
};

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

    // Lowest slot with neither in_use nor open set and no pin; -1 when there is none. Marks
    // nothing.
    int find_free_slot() const;
    void mark_in_use(int slot);
    // Gives a sound up: clears in_use and deletes the file now, or at close_playback if open,
    // or when its last pin goes.
    void release_slot(int slot);

    bool pinned(int slot) const { return valid_slot(slot) && pins_[slot] != 0; }
    bool pinned_for(int slot, std::uint8_t why) const {
        return valid_slot(slot) && (pins_[slot] & why) != 0;
    }
    // Pins for `why` exactly the slots of `slots`. A slot that loses its last pin while it is
    // neither in use nor open loses its file.
    void set_pins(std::uint8_t why, const slot_set& slots);
    // The slots pinned for `why`.
    slot_set pinned_slots(std::uint8_t why) const;
    // Adds or removes the one pin `why` of `slot`, leaving the other slots' pins as they are.
    void pin(int slot, std::uint8_t why);
    void unpin(int slot, std::uint8_t why);

    // A writer's new sound file (truncating whatever a free slot's file held before).
    raw_file create_sound_file(int slot) const;

    // Opens the slot's file for reading and sets open; an invalid slot or missing file gives a
    // closed raw_file and changes nothing.
    raw_file open_for_playback(int slot);
    // Closes the file and clears open; deletes the file if the slot is no longer in use and
    // not pinned.
    void close_playback(int slot, raw_file& file);

    void delete_file(int slot) const { remove_file(path_of(slot)); }

private:
    std::filesystem::path dir_;
    std::array<std::filesystem::path, slot_count> paths_;
    std::array<std::uint8_t, slot_count> flags_{};
    std::array<std::uint8_t, slot_count> pins_{};

    // Neither in use, nor open, nor pinned: nothing holds the file any more.
    bool unheld(int slot) const {
        return (flags_[slot] & (slot_in_use | slot_open)) == 0 && pins_[slot] == 0;
    }
};

} // namespace qorlum
