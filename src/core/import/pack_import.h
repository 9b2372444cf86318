// Pack import: a pack's descriptor replaces the tables (keeping the audio of entries that stay),
// then each sound is decoded into a new audio file of the store, one block per step.
//
// `begin_import` and `import_step` branch on the load source: a pack file "audpck.qor"
// (source_kind 1) or a set of disks (source_kind 0).
#pragma once

#include <filesystem>
#include <vector>

namespace qorlum {

struct program;

// True when the import has begun: for disks a descriptor was read and applied; for a pack file
// its descriptor was read, and the first steps check every item before they apply it. False
// when the import is refused; p.import.error then says why, and nothing has changed.
bool begin_import(program& p);
// True while more steps are wanted; false when the import has finished. An import that ends
// before it applied its descriptor (import_applied false) was refused by the check of the
// pack, for p.import.error, and changed nothing.
bool import_step(program& p);
// The import has applied its descriptor, so the tables hold the new lists.
bool import_applied(const program& p);
// Closes whatever the import run has open; the sound being written is lost.
void close_import_files(program& p);
// Deletes the player's own pack file, "audpck.qor" in the first of the places that holds one;
// the import calls it only after every sound of the pack was imported. A pack the tools named
// (import_run::pack_path) is the user's own and is never deleted.
void delete_pack_file(program& p);
// Where a pack-file import looks, in order: "audpck.qor" in the installation directory, then
// in source_directory; only import_run::pack_path when that is set.
std::vector<std::filesystem::path> pack_file_places(const program& p);

} // namespace qorlum
