// The disk import's parked work, record by record: finding the parked piece or partial import
// that continues a sound, parking a new one in the record at the next index (displacing what
// that record held), and giving all of it up at program exit. The expiry of parked work is part
// of the store's reclaim (state/reclaim.h).
#pragma once

#include "model/import_run.h"
#include "model/parked_work.h"

#include <cstdint>
#include <filesystem>

namespace qorlum {

struct program;

// The first partial-import record (in record order) holding a slot whose sound and bytes fed
// are the header's identity and piece offset; -1 when there is none.
int find_partial_import(const parked_work& parked, const item_header& header);

// The first present temporary piece record of the header's sound starting at `offset`; -1 when
// there is none.
int find_parked_piece(const parked_work& parked, const item_header& header, std::int32_t offset);

// Takes the temporary piece record at the next index for the header's piece (parked at `now`)
// and advances the index. Returns the record taken; its file is the caller's to write.
int park_piece(parked_work& parked, const item_header& header, std::int32_t now);

// Forgets a temporary piece and deletes its file (a piece that could not be copied whole).
void drop_parked_piece(program& p, int record);

// When the run is copying a piece (its output open in copy mode), the piece is dropped: a piece
// copied only in part would continue its sound with the wrong bytes, and would be found before
// the whole piece parked when its disk is read again. For a run about to be abandoned.
void drop_unfinished_piece(program& p);

// Takes the partial-import record at the next index for the sound the run is decoding (its
// slot, the header's identity, the decoder state, parked at `now`) and advances the index. A
// sound that record still held is given up. The run's slot is marked in use, so its file
// outlives reclaims while the record is young.
void park_partial_import(program& p, std::int32_t now);

// At program exit: every parked piece's file is deleted and every partial import's slot
// released. Nothing of the parked work survives a restart.
void discard_parked_work(program& p);

std::filesystem::path parked_piece_path(const program& p, int record);

} // namespace qorlum
