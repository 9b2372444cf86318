// The pack builder on the command line: the steps of `pack build` that read an option or give an
// exit status.
#pragma once

#include "build_error.h"
#include "disk_set_writer.h"
#include "tool_errors.h"
#include "tool_libraries.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qorlum::tool {

// Writes the disks (write_disks); the exit status, the failure said on stderr.
int write_disk_set(const pack_contents& contents, int disks, const std::vector<std::size_t>& cuts,
                   const std::filesystem::path& out_dir);

// "1200,5000" as positions; nothing when a part is not a number or they do not ascend.
std::optional<std::vector<std::size_t>> parse_cuts(const std::string& text);

} // namespace qorlum::tool
