#include "alsa_library.h"

#include <dlfcn.h>

#include <mutex>

namespace qorlum {

namespace {

constexpr const char* alsa_soname = "libasound.so.2";

// ALSA reports every failed reopen of a vanished device on stderr; the player keeps no log and
// a device that is gone for a day must not fill a terminal.
void quiet_alsa_errors(const char*, int, const char*, int, const char*, ...) {}

} // namespace

const alsa_functions* alsa_library(std::string* why) {
    static std::mutex loading;
    static std::optional<alsa_functions> loaded; // set once, never changed after
    const std::lock_guard lock(loading);
    if (loaded) {
        return &*loaded;
    }
    const auto failed = [why](const std::string& what) -> const alsa_functions* {
        if (why) {
            *why = std::string("the sound library ") + alsa_soname +
                   " cannot be loaded (install libasound2): " + what;
        }
        return nullptr;
    };
    void* lib = ::dlopen(alsa_soname, RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        const char* e = ::dlerror();
        return failed(e ? e : "dlopen failed");
    }
    alsa_functions f;
    const char* missing = nullptr;
#define QORLUM_ALSA_RESOLVE(name)                                                                  \
    if (!missing) {                                                                                \
        f.name = reinterpret_cast<decltype(f.name)>(::dlsym(lib, #name));                          \
        missing = f.name ? nullptr : #name;                                                        \
    }
    QORLUM_ALSA_FUNCTIONS(QORLUM_ALSA_RESOLVE)
#undef QORLUM_ALSA_RESOLVE
    if (missing) {
        ::dlclose(lib);
        return failed(std::string("it has no ") + missing);
    }
    f.snd_lib_error_set_handler(quiet_alsa_errors);
    loaded = f;
    return &*loaded;
}

} // namespace qorlum
