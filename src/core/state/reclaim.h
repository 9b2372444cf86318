// The store's mark-and-sweep pass: every slot that a table entry or a young parked partial
// import refers to is in use; every other slot loses in_use, and its file goes at once, or when
// its player closes, or, while the slot is pinned (the saved state file or an import's way back
// names it), when its last pin goes.
#pragma once

#include "library/audio_store.h"
#include "library/blklist.h"

#include <cstdint>

namespace qorlum {

struct program;

// Runs at state load and save and after a disk import has applied new descriptors.
// `now` is the clock snapshot's time.
void reclaim(program& p);

// The slots the three tables refer to.
slot_set table_slots(const message_table& messages, const music_table& background,
                     const music_table& linked);
slot_set table_slots(const program& p);

// The expiry of parked disk-import work, part of the reclaim: marks the slots of partial imports
// younger than 7 days (and of the one the import run is continuing) as referenced, empties
// older ones, and deletes temporary pieces strictly older than 7 days.
void reclaim_parked_work(program& p, std::int32_t now);

} // namespace qorlum
