// SHA-256 of bytes and of files (read a block at a time, so a pack of any size), as lower-case
// hex, and the small whole-file reads the fleet's text files need.
#pragma once

#include "fleet/fleet_error.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

namespace qorlum::fleet {

std::string sha256_hex(std::span<const std::uint8_t> bytes);
// The digest and the size of a file, or nothing when it cannot be read to its end.
struct file_digest {
    std::string sha256;
    std::uint64_t size = 0;
};
std::optional<file_digest> digest_file(const std::filesystem::path& path);

// A regular file's whole content when it holds at most `limit` bytes; nothing otherwise.
std::optional<std::string> read_small_file(const std::filesystem::path& path, std::size_t limit);

// The same for a file that may not be there yet: nothing when there is no such file, the
// error ("PATH cannot be read") when it is there but cannot be read whole.
result<std::optional<std::string>> read_if_present(const std::filesystem::path& path,
                                                   std::size_t limit);

} // namespace qorlum::fleet
