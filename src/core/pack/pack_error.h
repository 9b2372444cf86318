// Why an import was refused or stopped: one code per reason, for the pack file and for the
// disks, and one table of texts that the load dialog, the first run and the tools all show.
//
// `none` is the only code that means success. `not_found` is the one refusal the load dialog
// leaves unsaid (it waits for a pack to appear); every other code is said to the user.
#pragma once

#include "library/raw_file.h"

#include <cstdint>
#include <string_view>

namespace qorlum {

enum class pack_error : std::uint8_t {
    none,
    not_found,    // no pack file (or no descriptor file on the disk) where the import looks
    not_a_file,   // a FIFO, a device or a directory where a file should be
    unreadable,   // the file exists but cannot be read
    short_header, // shorter than the 4-byte pack header
    wrong_marker, // the header's marker is not the pack marker
    bad_descriptor_length, // the descriptor length is outside 1..4095
    descriptor_cut_short,  // the file ends inside the descriptor or before its checksum
    descriptor_checksum,   // the descriptor's checksum byte does not hold
    descriptor_outside,    // a list of the descriptor runs past its length
    item_cut_short,        // bytes after the last item that do not make an item header
    item_is_piece,         // an item of a pack file that is a piece, not a whole sound
    item_too_long,         // an item length of 2^31 samples or more
    sound_cut_short,       // the file ends inside a sound's stream
    sound_checksum,        // a sound's stream checksum does not hold
    no_drive,              // the disk drive chosen is not one of the two drives
    disk_descriptor,       // a disk's descriptor file is not valid
    no_free_slot,          // every audio slot of the installation is taken
    write_failed,          // the installation could not be written (disk full, I/O error)
    crowds_user_messages,  // the pack's messages and the user messages exceed the table
    sounds_missing,        // the descriptor names sounds neither the pack nor the installation has

    code_count // not a code: the number of codes above (add new codes before it)
};

// One line, without a final full stop, that says what is wrong.
std::string_view pack_error_text(pack_error e);

// Why an input of the import did not open, as a reason.
pack_error pack_error_of(open_failure f);

} // namespace qorlum
