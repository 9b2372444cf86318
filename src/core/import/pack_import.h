// Pack import: a pack's descriptor replaces the tables (keeping the audio of entries that stay),
// then each sound is decoded into a new audio file of the store, one block per step.
//
// `begin_import` and `import_step` branch on the load source: a pack file "audpck.qor"
// (source_kind 1) or a set of disks (source_kind 0).
#pragma once

namespace qorlum {

struct program;

// True when a descriptor was read and applied (the audio steps may follow).
bool begin_import(program& p);
// True while more steps are wanted; false when the import has finished.
bool import_step(program& p);
// Closes whatever the import run has open; the sound being written is lost.
void close_import_files(program& p);
// Deletes the pack file after a pack-file import.
void delete_pack_file(program& p);

} // namespace qorlum
