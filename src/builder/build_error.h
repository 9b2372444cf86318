// Why the pack builder could not build a pack: a code of its own and a line naming the manifest
// entry, file or disk. The command line maps each code onto its error table.
#pragma once

#include <string>

namespace qorlum::tool {

enum class build_error {
    unreadable_file,  // a manifest or audio file that cannot be read
    unwritable_file,  // the pack file or a disk that cannot be written
    bad_manifest,     // a manifest that does not parse or names a bad field
    bad_audio,        // an audio file libsndfile cannot read or that cannot be converted
    too_many_entries, // more entries than a table holds
    bad_disk_set,     // a pack that cannot be laid out over the disks asked for
};

struct manifest_error {
    build_error code;
    std::string detail; // names the manifest entry, the file or the disk
};

} // namespace qorlum::tool
