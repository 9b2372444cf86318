// The disk branch of the import (load source kind 0): a set of floppy disks holding the
// descriptor in "mes.dat" and "mus.dat" and the audio in numbered files. Not built yet: a disk
// load finds nothing to import.
#include "import/import_branches.h"

namespace qorlum {

bool begin_disk_import(program&) {
    return false;
}

bool disk_import_step(program&) {
    return false;
}

} // namespace qorlum
