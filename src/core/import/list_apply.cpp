#include "import/list_apply.h"

#include "program.h"

namespace qorlum {

std::int32_t reminder_due_after_import(std::int32_t due, std::int32_t interval, std::int32_t now) {
    if (due >= now) {
        return due;
    }
    if (interval <= 0) {
        return time_never;
    }
    // A due time past the 32-bit range is never reached; wrapping it would make it long past.
    const std::int64_t due_next = static_cast<std::int64_t>(now) + interval;
    return due_next >= time_never ? time_never : static_cast<std::int32_t>(due_next);
}

void apply_message_part(program& p, const message_part& part) {
    apply_list(p.messages, part.messages);
    apply_list(p.linked_music, part.linked_music);
    p.pack_info = part.pack_info;
    p.reminder = part.reminder;
    p.reminder.reminder_due = reminder_due_after_import(
        part.reminder.reminder_due, part.reminder.reminder_interval, p.clock.now);
}

void apply_music_part(program& p, const music_part& part) {
    apply_list(p.background_music, part.background_music);
}

void apply_descriptor(program& p, const descriptor& d) {
    if (d.messages) {
        apply_message_part(p, *d.messages);
    }
    if (d.music) {
        apply_music_part(p, *d.music);
    }
}

} // namespace qorlum
