// `pack build MANIFEST.json --disks N [--cuts P1,P2,...] -o OUTDIR`: the pack as a set of disks,
// OUTDIR/disk1 ... OUTDIR/diskN, each a directory to copy onto one floppy.
#pragma once

#include "pack_maker.h"

#include <cstddef>
#include <filesystem>
#include <vector>

namespace qorlum::tool {

// Lays the pack out over `disks` disks, cut at the given byte positions of all the sounds laid
// end to end (disks - 1 of them, ascending), or into equal shares when none are given; then
// writes the disks. Nothing is written when the layout fails. Returns the exit status.
int write_disk_set(const pack_contents& contents, int disks, const std::vector<std::size_t>& cuts,
                   const std::filesystem::path& out_dir);

// "1200,5000" as positions; nothing when a part is not a number or they do not ascend.
std::optional<std::vector<std::size_t>> parse_cuts(const std::string& text);

} // namespace qorlum::tool
