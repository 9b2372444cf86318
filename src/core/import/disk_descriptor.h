// A disk's descriptor files: "mes.dat" holds a message part, "mus.dat" a music part, each
// followed by its checksum byte. A file is valid when it holds 1 to 4095 bytes and its last
// byte is the checksum of all bytes before it.
#pragma once

#include "model/import_run.h"
#include "pack/pack_error.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

namespace qorlum {

inline constexpr std::size_t max_disk_descriptor_size = 4095;

// Reads the file (through the run's opener) into the run's input block. For a valid file, the
// part (its bytes before the checksum byte, in the input block); nothing when the file does not
// open or is not valid, and then `why` (when given) says which: not_found, not_a_file,
// unreadable or disk_descriptor.
std::optional<std::span<const std::uint8_t>>
read_disk_descriptor(import_run& run, const std::filesystem::path& file, pack_error* why = nullptr);

} // namespace qorlum
