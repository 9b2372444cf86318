// `import DIR --disk PATH [--disk PATH ...]`: the disks imported one after another in one
// process, as a user inserting them in that order into drive A within one session.
#pragma once

#include <filesystem>
#include <vector>

namespace qorlum {
struct program;
}

namespace qorlum::tool {

// Each disk gets its own begin_import and steps, then the state is saved as the load dialog's
// caller does. The parked work goes with the program when the tool ends. Returns the exit
// status: 0 when some disk's descriptor was applied, 1 when none was.
int run_disk_imports(program& p, const std::vector<std::filesystem::path>& disks);

} // namespace qorlum::tool
