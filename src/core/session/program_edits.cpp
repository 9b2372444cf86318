/*
 * Applies single changes to a programme in memory and, apart from that, writes the device key and
 * the state in a fixed order. The edit functions save nothing, so the caller has to see to a save
 * afterwards.
 */
#include "session/program_edits.h"

#include "dialogs/settings_rules.h"
#include "library/records.h"
#include "model/program.h"
#include "recording/user_messages.h"

#include <algorithm>

namespace qorlum {

bool commit_message(program& p, int index, const mes_blk& edited) {
    if (!p.messages.valid_index(index)) {
        return false;
    }
    p.messages.items[static_cast<std::size_t>(index)] = edited;
    return true;
}

int add_user_message(program& p) {
    return new_user_message(p.messages, p.clock.now);
}

std::uint8_t set_on_hold_level(program& p, int level) {
    p.settings.on_hold_level = capped_level(level);
    return p.settings.on_hold_level;
}

std::int8_t set_output_device_index(program& p, int id) {
    // Clamped before the cast, which cannot hold larger values: 200 becomes 127, and -5 becomes
    // -1.
    p.settings.output_device = static_cast<std::int8_t>(std::clamp(id, -1, 127));
    return p.settings.output_device;
}

save_outcome save_change(program& p, const std::optional<std::string>& key, const state_saver& save,
                         key_after_failed_state after) {
    const std::filesystem::path& dir = p.directory();
    // Read before the new key overwrites it; only the restored mode needs it.
    const std::optional<std::string> before =
        key && after == key_after_failed_state::restored ? remembered_output(dir) : std::nullopt;
    if (key && !remember_output(dir, *key)) {
        return save_outcome::key_failed;
    }
    if (!save(p)) {
        // If no key was remembered before, an empty one is written in its place.
        if (key && after == key_after_failed_state::restored) {
            (void)remember_output(dir, before.value_or(std::string()));
        }
        return save_outcome::state_failed;
    }
    return save_outcome::saved;
}

} // namespace qorlum
