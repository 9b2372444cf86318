// Running many independent tasks on a few threads: each worker takes the next task number
// until none is left, so a long sound on one worker does not hold back the short ones behind
// it. The tasks share nothing through the pool; what they make goes where each task writes it.
#pragma once

#include <cstddef>
#include <functional>

namespace qorlum::builder {

// The workers a build uses by default: one per core the machine reports (1 when it does not).
unsigned default_workers();

// Runs task(0) .. task(count - 1) on `workers` threads (the calling thread among them) and
// returns when every one has returned. A task must not throw.
void run_tasks(std::size_t count, unsigned workers, const std::function<void(std::size_t)>& task);

} // namespace qorlum::builder
