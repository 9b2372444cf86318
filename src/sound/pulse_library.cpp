/*
 * Fills one process-wide table of libpulse functions under a lock, on the first call that
 * succeeds, and hands every later caller a pointer to that same table.
 */
#include "pulse_library.h"

#include "shared_library.h"

#include <mutex>
#include <optional>

namespace qorlum {

const pulse_functions* pulse_library(std::string* why) {
    static constexpr const char* soname = "libpulse.so.0";
    static std::mutex loading;
    static std::optional<pulse_functions> loaded; // set once, never changed after
    const std::lock_guard lock(loading);
    if (loaded) {
        return &*loaded;
    }
    // Filled locally, because a failed load can leave some slots set; only a complete table is
    // copied to `loaded`.
    pulse_functions f;
    std::string missing;
#define QORLUM_PULSE_SLOT(name) {#name, reinterpret_cast<void**>(&f.name)},
    if (!load_library(soname, {QORLUM_PULSE_FUNCTIONS(QORLUM_PULSE_SLOT)}, missing)) {
        if (why) {
            *why = std::string("the sound server's library ") + soname +
                   " cannot be loaded (install libpulse0): " + missing;
        }
        return nullptr;
    }
#undef QORLUM_PULSE_SLOT
    loaded = f;
    return &*loaded;
}

} // namespace qorlum
