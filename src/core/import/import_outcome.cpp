/*
 * Turns what an import leaves in the program (its error, its refusal counts, the entries still
 * without a slot) into the words a user reads. The refusal functions serve an import that ended
 * without applying its pack, shortfall() one whose pack was applied; both take their advice from
 * import_advice(). The functions only read the program, so the texts describe the last run until
 * another import begins and resets its error.
 */
#include "import_outcome.h"

#include "import/pack_import.h"
#include "model/program.h"
#include "pack/pack_error.h"
#include "state/state_file.h"
#include "text/input_quote.h"

#include <cctype>
#include <system_error>

namespace qorlum {

namespace {

// Counts entries, not sounds: two entries that wait for the same sound give 2.
template <class T> int waiting(const blklist<T>& table) {
    int n = 0;
    for (const T& entry : table.entries()) {
        n += entry.slot < 0 ? 1 : 0;
    }
    return n;
}

} // namespace

std::string_view import_advice(pack_error e, bool from_disks, import_reader r) {
    const bool box = r == import_reader::box;
    // Tested before the box and disk wording because a failed write lies with the disk written to,
    // and a fresh copy of the pack would not cure it.
    if (e == pack_error::write_failed) {
        return box ? "Make room on the disk the player is installed on, then load the pack again."
                   : "free some space and import again";
    }
    if (box) {
        return from_disks ? "Check that the right disk is in the drive, or ask for a new set of "
                            "disks, then load the pack again."
                          : "Download the pack again, then load it once more.";
    }
    // The one-line advice is the same for disks and pack files; from_disks matters only to the
    // box.
    return e == pack_error::sounds_missing ? "fetch it again" : "import a good copy of the pack";
}

std::string no_room_text(int pack_messages, int user_messages, import_reader r) {
    const bool box = r == import_reader::box;
    const int together = pack_messages + user_messages;
    // The number of user messages to delete. A sum 3 past the capacity gives 3; a sum that fits
    // gives 0, not a negative count.
    const int over = together > message_capacity ? together - message_capacity : 0;
    const auto count = [](int n, const char* what) {
        return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
    };
    std::string text = std::string(box ? "This" : "the") + " pack brings " +
                       count(pack_messages, "message") + " and " + (box ? "this" : "the") +
                       " installation holds " + count(user_messages, "user message") +
                       (box ? ": " : ", ") + std::to_string(together) +
                       " together, but the message table holds " + std::to_string(message_capacity);
    if (box) {
        // The promise that nothing has changed rests on the room being counted before any list is
        // applied, as begin_disk_import() does.
        return text + ".\n\nDelete " + count(over, "user message") +
               " in the Record dialog, then load the pack again. Nothing has been changed: your "
               "own messages are all kept.";
    }
    return text + "; delete " + count(over, "user message") +
           " (Record dialog, or qorlum-tool message delete) and load the pack again";
}

namespace {

std::string lacks_sounds_line(const program& p) {
    return "the pack lacks " + std::to_string(p.import.missing_sounds) + " of its sounds; " +
           std::string(import_advice(pack_error::sounds_missing, false, import_reader::line));
}

} // namespace

// The two errors that come with counts are taken first, since the general text of an error has no
// numbers in it.
std::string refusal_reason(const program& p) {
    if (p.import.error == pack_error::crowds_user_messages) {
        return no_room_line(p.import.refused_pack_messages, p.import.refused_user_messages);
    }
    if (p.import.error == pack_error::sounds_missing) {
        return lacks_sounds_line(p);
    }
    if (p.import.error != pack_error::none) {
        return std::string(pack_error_text(p.import.error));
    }
    // An import refused without saying why still refused.
    return "not a valid pack";
}

std::string refusal_box_text(const program& p) {
    const pack_error e = p.import.error;
    if (e == pack_error::crowds_user_messages) {
        return no_room_text(p.import.refused_pack_messages, p.import.refused_user_messages,
                            import_reader::box);
    }
    std::string text(pack_error_text(e));
    // The text is made the start of a sentence. An empty one has no first character to change, and
    // toupper needs an unsigned value because a negative char is undefined for it.
    if (!text.empty()) {
        text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    }
    return text + ".\n\n" +
           std::string(
               import_advice(e, p.load_source.source_kind == source_disk, import_reader::box));
}

bool refused_for_the_installation(const program& p) {
    return p.import.error == pack_error::crowds_user_messages;
}

std::vector<std::filesystem::path> pack_places(const program& p) {
    return pack_file_places(p);
}

int entries_waiting(const program& p) {
    return waiting(p.messages) + waiting(p.background_music) + waiting(p.linked_music);
}

namespace {

std::string joined(const std::vector<std::filesystem::path>& paths) {
    std::string text;
    for (const auto& path : paths) {
        text += (text.empty() ? "" : ", ") + quoted_input(path.string());
    }
    return text;
}

} // namespace

std::optional<std::filesystem::path> first_present(const std::vector<std::filesystem::path>& all) {
    for (const auto& path : all) {
        std::error_code ec;
        // The link itself is looked at, not its target, so a dangling link counts as present. With
        // ec given, a path that cannot be examined does not throw.
        if (std::filesystem::exists(std::filesystem::symlink_status(path, ec))) {
            return path;
        }
    }
    return std::nullopt;
}

std::optional<std::string> missing_pack_line(const program& p) {
    const auto places = pack_places(p);
    if (first_present(places)) {
        return std::nullopt;
    }
    return "no pack found (looked for " + joined(places) + "); give one with --pack FILE";
}

// Only the first fault found is told, so the order matters: a fault of the whole import, then the
// unsaved state, then single sounds.
std::optional<std::string> shortfall(const program& p, int failed_sounds, bool saved) {
    if (p.import.error == pack_error::sounds_missing) {
        return lacks_sounds_line(p);
    }
    if (p.import.error != pack_error::none) {
        return std::string(pack_error_text(p.import.error)) + "; " +
               std::string(import_advice(p.import.error, false, import_reader::line));
    }
    if (!saved) {
        return "cannot write " + quoted_input(p.file(state_file_name).string()) +
               "; free some space or fix its permissions and import again";
    }
    if (failed_sounds > 0) {
        return std::to_string(failed_sounds) + " sounds failed their checksum; " +
               std::string(import_advice(pack_error::sound_checksum, false, import_reader::line));
    }
    // Must come after the checksum test, because a sound that failed its checksum leaves its
    // entries without a slot too. With 2 failed sounds and 3 waiting entries only the checksum
    // line is given; the claim that the pack did not carry the sound is made only when no failure
    // was counted.
    if (const int waiting = entries_waiting(p); waiting > 0) {
        return std::to_string(waiting) +
               " entries have no sound, the pack did not carry it; import the whole pack";
    }
    return std::nullopt;
}

} // namespace qorlum
