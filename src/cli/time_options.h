// The --from and --to options of the commands that read what played (plays, fleet plays,
// fleet report): each a time as people type it (asrun/time_words.h).
#pragma once

#include "asrun/time_words.h"
#include "control/command_table.h"

#include <cstdint>
#include <optional>

namespace qorlum::cli {

// [from, to) in seconds since 1970: from the start of what --from names (default: the
// beginning), to the end of what --to names (an instant included; default: now). Nothing, with
// the failure said, for a time that is none.
struct stretch {
    std::int64_t from = 0;
    std::int64_t to = 0;
};
std::optional<stretch> stretch_of(const command_args& a, std::int64_t now);

} // namespace qorlum::cli
