#include "disk_import_run.h"

#include "import/import_outcome.h"

#include "import/pack_import.h"
#include "library/state_file.h"
#include "program.h"

namespace qorlum::tool {

disk_run run_disk_imports(program& p, const std::vector<std::filesystem::path>& disks) {
    // Drive A and the disk source for this run only; the stored choice is kept.
    const load_source_block stored = p.load_source;
    disk_run run;
    for (const auto& disk : disks) {
        p.drives.directory[0] = std::filesystem::absolute(disk);
        p.load_source.source_kind = source_disk;
        p.load_source.source_drive = 0;
        p.update_clock();
        const bool applied = begin_import(p);
        if (applied) {
            while (import_step(p)) {
            }
        } else if (run.refused.empty()) {
            run.refused = disk.string() + ": " + refusal_reason(p);
        }
        p.load_source = stored;
        if (p.import.error == pack_error::write_failed) {
            break; // rolled back; the next disk's import would hide why
        }
        if (applied) {
            run.applied = true;
            run.saved = save_state(p) && run.saved;
        }
    }
    return run;
}

} // namespace qorlum::tool
