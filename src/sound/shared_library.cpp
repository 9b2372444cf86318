/*
 * Opens a library and resolves its slots in order, stopping at the first missing symbol.
 */
#include "shared_library.h"

#include <dlfcn.h>

namespace qorlum {

bool load_library(const char* soname, std::initializer_list<library_slot> slots, std::string& why) {
    void* lib = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        const char* e = ::dlerror();
        why = e ? e : "dlopen failed";
        return false;
    }
    for (const auto& [name, slot] : slots) {
        *slot = ::dlsym(lib, name);
        // Slots filled before this one still point into the closed library, so the caller must
        // discard the table on false.
        if (!*slot) {
            ::dlclose(lib);
            why = std::string("it has no ") + name;
            return false;
        }
    }
    return true;
}

} // namespace qorlum
