#include "disk_import_run.h"

#include "tool_errors.h"
#include "tool_registry.h"

#include "import/pack_import.h"
#include "library/state_file.h"
#include "program.h"

namespace qorlum::tool {

int run_disk_imports(program& p, const std::vector<std::filesystem::path>& disks) {
    // Drive A and the disk source for this run only; the stored choice is kept.
    const load_source_block stored = p.load_source;
    bool applied = false;
    bool saved = true;
    for (const auto& disk : disks) {
        p.drives.directory[0] = std::filesystem::absolute(disk);
        p.load_source.source_kind = source_disk;
        p.load_source.source_drive = 0;
        p.update_clock();
        if (begin_import(p)) {
            applied = true;
            while (import_step(p)) {
            }
        }
        p.load_source = stored;
        if (p.import.error == pack_error::write_failed) {
            return fail(tool_error::unwritable_file, p.directory().string());
        }
        saved = save_state(p) && saved;
    }
    if (!saved) {
        return fail(tool_error::unwritable_file, p.file(state_file_name).string());
    }
    return applied ? exit_ok : exit_none;
}

} // namespace qorlum::tool
