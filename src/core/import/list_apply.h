// Applying a staged descriptor part to the program: whole tables are replaced, and every new
// entry with the identity (`id` and `length`) of an old one takes over the old entry's `slot`
// and `override`, so stored audio and a forced state survive a reload.
#pragma once

#include "library/blklist.h"
#include "pack/descriptor.h"

#include <cstdint>
#include <vector>

namespace qorlum {

struct program;

// Replaces the table with `entries` (at most its capacity), keeping audio by identity. When
// several old entries match a new one, the last of them wins.
template <class T> void apply_list(blklist<T>& table, const std::vector<T>& entries) {
    const auto n = static_cast<std::int8_t>(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        table.spare[i] = entries[i];
    }
    for (const T& old : table.entries()) {
        for (std::int8_t i = 0; i < n; ++i) {
            T& fresh = table.spare[static_cast<std::size_t>(i)];
            if (same_sound(old, fresh)) {
                fresh.slot = old.slot;
                fresh.override = old.override;
            }
        }
    }
    table.swap_in_spare(n);
}

// A `reminder_due` strictly before now moves to now + interval, or to never when the interval
// is not positive or the sum lies beyond the 32-bit range.
std::int32_t reminder_due_after_import(std::int32_t due, std::int32_t interval, std::int32_t now);

// Message list, linked music list, pack texts and reminder (read against the clock snapshot).
void apply_message_part(program& p, const message_part& part);
// Background music list.
void apply_music_part(program& p, const music_part& part);
void apply_descriptor(program& p, const descriptor& d);

} // namespace qorlum
