// The way back of an import run: the program as it was when the descriptor was applied, kept
// until the run ends. A run that cannot write (disk full, I/O error, file size limit) is rolled
// back whole: the audio it wrote and the work it parked go, and the tables and pack texts are
// as before, so the installation is the one the user had.
//
// While the run lasts, the slots of the tables as they were are pinned in the store: no reclaim
// of the run deletes a file the rollback would hand back to an entry.
#pragma once

namespace qorlum {

struct program;

// Called right before a descriptor is applied.
void take_import_snapshot(program& p);

// The run has ended (or was abandoned): what it did stays, the snapshot and its pins go.
void forget_import_snapshot(program& p);

// A write of the run failed: closes the run's files, deletes the audio files it wrote, drops
// the partial imports and pieces it parked, puts the tables and pack texts back and sets the
// run's error to write_failed. Returns false, the value of the step that stops.
bool roll_back_import(program& p);

} // namespace qorlum
