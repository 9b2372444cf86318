// `import DIR --disk PATH [--disk PATH ...]`: the disks imported one after another in one
// process, as a user inserting them in that order into drive A within one session.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace qorlum {
struct program;
}

namespace qorlum::tool {

struct disk_run {
    bool applied = false; // some disk's descriptor was applied
    bool saved = true;    // every save after an applied disk wrote the state file
    std::string refused;  // the first disk refused, with its reason; empty when none was
};

// Each disk gets its own begin_import and steps; after each disk that was applied the state is
// saved, as the load dialog's caller does. A refused disk changes nothing and saves nothing.
// The parked work goes with the program when the tool ends.
disk_run run_disk_imports(program& p, const std::vector<std::filesystem::path>& disks);

} // namespace qorlum::tool
