#include "alsa_library.h"

#include "shared_library.h"

#include <mutex>
#include <optional>

namespace qorlum {

namespace {

// ALSA reports every failed reopen of a vanished device on stderr; the player keeps no log and
// a device that is gone for a day must not fill a terminal.
void quiet_alsa_errors(const char*, int, const char*, int, const char*, ...) {}

} // namespace

const alsa_functions* alsa_library(std::string* why) {
    static constexpr const char* soname = "libasound.so.2";
    static std::mutex loading;
    static std::optional<alsa_functions> loaded; // set once, never changed after
    const std::lock_guard lock(loading);
    if (loaded) {
        return &*loaded;
    }
    alsa_functions f;
    std::string missing;
#define QORLUM_ALSA_SLOT(name) {#name, reinterpret_cast<void**>(&f.name)},
    if (!load_library(soname, {QORLUM_ALSA_FUNCTIONS(QORLUM_ALSA_SLOT)}, missing)) {
        if (why) {
            *why = std::string("the sound library ") + soname +
                   " cannot be loaded (install libasound2): " + missing;
        }
        return nullptr;
    }
#undef QORLUM_ALSA_SLOT
    f.snd_lib_error_set_handler(quiet_alsa_errors);
    loaded = f;
    return &*loaded;
}

} // namespace qorlum
