/*
 * Tracks what holds each numbered audio file, in flags_ and pins_, and deletes the file once
 * nothing does. release_slot, close_playback, unpin and set_pins each drop one kind of hold and
 * then test unheld, so whichever comes last does the deleting. No order between them is needed.
 */
#include "library/audio_store.h"

namespace qorlum {

std::string audio_file_name(int slot) {
    std::string name = "afl000.aud";
    // Slot 137 gives 137 / 100 = 1, 37 / 10 = 3 and 137 % 10 = 7, so "afl137.aud".
    name[3] = static_cast<char>('0' + slot / 100);
    name[4] = static_cast<char>('0' + (slot % 100) / 10);
    name[5] = static_cast<char>('0' + slot % 10);
    return name;
}

// Rebuilds the paths only; flags and pins keep their values.
void audio_store::set_directory(std::filesystem::path dir) {
    dir_ = std::move(dir);
    for (int slot = 0; slot < slot_count; ++slot) {
        paths_[static_cast<std::size_t>(slot)] = dir_ / audio_file_name(slot);
    }
}

const std::filesystem::path& audio_store::path_of(int slot) const {
    // Static, because the function returns a reference that must outlive the call.
    static const std::filesystem::path none;
    return valid_slot(slot) ? paths_[static_cast<std::size_t>(slot)] : none;
}

int audio_store::find_free_slot() const {
    for (int slot = 0; slot < slot_count; ++slot) {
        // Two calls with no mark or pin in between return the same slot, so the caller has to
        // claim it.
        if ((flags_[slot] & (slot_in_use | slot_open)) == 0 && pins_[slot] == 0) {
            return slot;
        }
    }
    return -1;
}

void audio_store::mark_in_use(int slot) {
    if (valid_slot(slot)) {
        flags_[slot] |= slot_in_use;
    }
}

void audio_store::release_slot(int slot) {
    // A slot not in use returns before the deletion test, so a repeated release deletes nothing.
    if (!valid_slot(slot) || (flags_[slot] & slot_in_use) == 0) {
        return;
    }
    flags_[slot] &= static_cast<std::uint8_t>(~slot_in_use);
    if (unheld(slot)) {
        delete_file(slot);
    }
}

void audio_store::set_pins(std::uint8_t why, const slot_set& slots) {
    for (int slot = 0; slot < slot_count; ++slot) {
        std::uint8_t& pin = pins_[static_cast<std::size_t>(slot)];
        // Limits deletion to slots that lose this very reason; without it each call would delete
        // the file of every unheld slot outside the set. A pin of 0x03 losing 0x01 becomes 0x02,
        // and its file stays.
        const bool had = (pin & why) != 0;
        if (slots[static_cast<std::size_t>(slot)]) {
            pin |= why;
        } else {
            pin &= static_cast<std::uint8_t>(~why);
            if (had && unheld(slot)) {
                delete_file(slot);
            }
        }
    }
}

slot_set audio_store::pinned_slots(std::uint8_t why) const {
    slot_set out{};
    for (int slot = 0; slot < slot_count; ++slot) {
        out[static_cast<std::size_t>(slot)] = (pins_[static_cast<std::size_t>(slot)] & why) != 0;
    }
    return out;
}

void audio_store::pin(int slot, std::uint8_t why) {
    if (valid_slot(slot)) {
        pins_[static_cast<std::size_t>(slot)] |= why;
    }
}

void audio_store::unpin(int slot, std::uint8_t why) {
    if (!valid_slot(slot) || (pins_[static_cast<std::size_t>(slot)] & why) == 0) {
        return;
    }
    pins_[static_cast<std::size_t>(slot)] &= static_cast<std::uint8_t>(~why);
    if (unheld(slot)) {
        delete_file(slot);
    }
}

raw_file audio_store::create_sound_file(int slot) const {
    if (!valid_slot(slot)) {
        return {};
    }
    // Sets no flag and no pin, so the slot still counts as free until the caller marks or pins it.
    return raw_file::create(path_of(slot));
}

raw_file audio_store::open_for_playback(int slot) {
    if (!valid_slot(slot)) {
        return {};
    }
    raw_file file = raw_file::open_read(path_of(slot));
    if (file) {
        flags_[slot] |= slot_open;
    }
    return file;
}

void audio_store::close_playback(int slot, raw_file& file) {
    // Closed first, so the handle is given up even for an invalid slot, and before any deletion.
    file.close();
    if (!valid_slot(slot) || (flags_[slot] & slot_open) == 0) {
        return;
    }
    flags_[slot] &= static_cast<std::uint8_t>(~slot_open);
    if (unheld(slot)) {
        delete_file(slot);
    }
}

} // namespace qorlum
