// The initial pack inside the delivered installer, checked whole before the installer writes
// anything: read through the same pack survey the import's own check rests on (header,
// descriptor and its checksum, every sound to its stream checksum, nothing after the last item).
// An installer whose pack piece would be refused by the first run's import is itself damaged,
// and installs nothing.
#pragma once

#include "install/program_tail.h"
#include "library/raw_file.h"

#include <optional>
#include <string>

namespace qorlum {

// Why the pack piece of `installer` (laid out by `tail`) is not a whole pack, in words; nothing
// when it is whole. The file's position afterwards is unspecified.
std::optional<std::string> pack_piece_damage(raw_file& installer, const program_tail& tail);

} // namespace qorlum
