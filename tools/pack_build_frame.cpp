/*
 * Turns a failed disk-set write into an exit status, and a comma-separated list of cuts into
 * strictly ascending positions from 1 up.
 */
#include "pack_build_frame.h"

#include "tool_args.h"
#include "tool_libraries.h"
#include "tool_registry.h"

#include <algorithm>
#include <climits>
#include <cstdint>

namespace qorlum::tool {

int write_disk_set(const pack_contents& contents, int disks, const std::vector<std::size_t>& cuts,
                   const std::filesystem::path& out_dir) {
    if (const auto err = write_disks(contents, disks, cuts, out_dir)) {
        return fail(err->code, err->detail);
    }
    return exit_ok;
}

std::optional<std::vector<std::size_t>> parse_cuts(const std::string& text) {
    std::vector<std::size_t> cuts;
    std::size_t start = 0;
    // `<=` lets the empty part after a trailing comma reach parse_integer instead of being
    // dropped; "1200,5000" (9 characters) is read from 0 and 5, then 10 ends the loop.
    while (start <= text.size()) {
        const std::size_t comma = std::min(text.find(',', start), text.size());
        const auto v = parse_integer(text.substr(start, comma - start), 1, INT32_MAX);
        if (!v || (!cuts.empty() && static_cast<std::size_t>(*v) <= cuts.back())) {
            return std::nullopt;
        }
        cuts.push_back(static_cast<std::size_t>(*v));
        start = comma + 1;
    }
    return cuts;
}

} // namespace qorlum::tool
