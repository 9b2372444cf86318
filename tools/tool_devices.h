// The sound devices a command of the tool may ask for, made only when one asks: listing them
// opens the sound back end, which most commands never need.
#pragma once

#include "offline_runtime.h"
#include "tool_libraries.h"

namespace qorlum::tool {

// The output devices of this machine, listed at the first call and kept for the process.
offline_runtime::devices_fn tool_devices();

} // namespace qorlum::tool
