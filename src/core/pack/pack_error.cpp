/*
 * Maps each import reason to its display line, and a failure to open a file to an import reason.
 * Both switches have no default, so a compiler that warns about unhandled enumerators can point at
 * a code added without a case; the return after each switch takes whatever falls out of it. The
 * texts are string literals, so the returned views stay valid for the whole run.
 */
#include "pack/pack_error.h"

namespace qorlum {

std::string_view pack_error_text(pack_error e) {
    switch (e) {
    case pack_error::none:
        return "the pack was imported";
    case pack_error::not_found:
        return "no pack was found";
    case pack_error::not_a_file:
        return "the pack is not a regular file (a FIFO, a device or a directory)";
    case pack_error::unreadable:
        return "the pack cannot be read";
    case pack_error::short_header:
        return "the pack is shorter than its header";
    case pack_error::wrong_marker:
        return "the file is not a pack (wrong marker)";
    case pack_error::bad_descriptor_length:
        // The range is spelled out here and must follow max_descriptor_length by hand.
        return "the pack's descriptor length is outside 1..4095";
    case pack_error::descriptor_cut_short:
        return "the pack ends inside its descriptor";
    case pack_error::descriptor_checksum:
        return "the pack's descriptor checksum does not hold";
    case pack_error::descriptor_outside:
        return "the pack's descriptor does not lie inside its length";
    case pack_error::item_cut_short:
        return "the pack ends inside an item header";
    case pack_error::item_is_piece:
        return "the pack holds a piece of a sound, not a whole sound";
    case pack_error::item_too_long:
        // The decoder counts samples down as a signed 32-bit value, in which 2^31 would become
        // -2147483648.
        return "a sound of the pack claims 2^31 samples or more";
    case pack_error::sound_cut_short:
        return "the pack ends inside a sound (cut short?)";
    case pack_error::sound_checksum:
        return "a sound of the pack is damaged (checksum)";
    case pack_error::no_drive:
        return "the disk drive is not drive A or B";
    case pack_error::disk_descriptor:
        return "the disk's descriptor file is damaged";
    case pack_error::no_free_slot:
        return "the installation holds 200 sounds already (no free audio slot)";
    case pack_error::write_failed:
        return "the installation could not be written (disk full?)";
    case pack_error::crowds_user_messages:
        return "the pack's messages and the user messages do not fit the message table together";
    case pack_error::sounds_missing:
        return "the pack lacks some of its sounds, and the installation does not hold them";
    // Listed only so that the switch names every enumerator; it shares the general text below with
    // values outside the enum.
    case pack_error::code_count:
        break;
    }
    return "the import failed";
}

pack_error pack_error_of(open_failure f) {
    switch (f) {
    case open_failure::none:
        return pack_error::none;
    case open_failure::not_found:
        return pack_error::not_found;
    case open_failure::not_a_file:
        return pack_error::not_a_file;
    // Leaves the switch instead of returning, so that an unexpected value also ends as a refusal
    // and cannot pass for `none`.
    case open_failure::unreadable:
        break;
    }
    return pack_error::unreadable;
}

} // namespace qorlum
