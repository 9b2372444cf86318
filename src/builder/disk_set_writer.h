// A pack as a set of disks, OUTDIR/disk1 ... OUTDIR/diskN, each a directory to copy onto one
// floppy (`pack build MANIFEST.json --disks N [--cuts P1,P2,...] -o OUTDIR`).
#pragma once

#include "build_error.h"
#include "pack_maker.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <vector>

namespace qorlum::builder {

// Lays the pack out over `disks` disks, cut at the given byte positions of all the sounds laid
// end to end (disks - 1 of them, ascending), or into equal shares when none are given; then
// writes the disks, each into a hidden directory renamed into place. Nothing is written when
// the layout fails, and no disk is left half-written.
std::optional<manifest_error> write_disks(const pack_contents& contents, int disks,
                                          const std::vector<std::size_t>& cuts,
                                          const std::filesystem::path& out_dir);

} // namespace qorlum::builder
