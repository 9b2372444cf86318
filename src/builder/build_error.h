// Why the pack builder could not build a pack: a code of the one error table and a line naming
// the manifest entry, file or disk.
#pragma once

#include "errors/error_table.h"

#include <string>

namespace qorlum::builder {

struct manifest_error {
    error_code code;
    std::string detail; // names the manifest entry, the file or the disk
};

} // namespace qorlum::builder
