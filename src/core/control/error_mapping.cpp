/*
 * Overloads translate each module's own failure type into a code of the shared table, so a caller
 * such as edit_handler can pass its fault directly and put the fault's own detail beside the code.
 */
#include "control/error_mapping.h"

#include "dialogs/edit_arguments.h"
#include "install/program_tail.h"
#include "library/install_lock.h"
#include "library/raw_file.h"
#include "pack/pack_error.h"

namespace qorlum {

// A pack_error added later falls into the default and is reported as bad_pack, so one not caused
// by the pack's bytes needs its own case.
error_code error_code_of(pack_error e) {
    switch (e) {
    case pack_error::not_found:
    case pack_error::not_a_file:
    case pack_error::unreadable:
        return error_code::unreadable_file;
    case pack_error::no_drive:
        return error_code::not_a_directory;
    case pack_error::no_free_slot:
        return error_code::too_many_entries;
    case pack_error::write_failed:
        return error_code::unwritable_file;
    default:
        return error_code::bad_pack; // the pack's own bytes are wrong
    }
}

error_code error_code_of(tail_error e) {
    return e == tail_error::unreadable ? error_code::unreadable_file : error_code::bad_pack;
}

error_code error_code_of(open_failure) {
    return error_code::unreadable_file; // missing, no file, or not to be opened: cannot read
}

error_code error_code_of(const lock_refusal&) {
    return error_code::locked;
}

error_code error_code_of(const edit_argument_fault&) {
    return error_code::bad_value;
}

} // namespace qorlum
