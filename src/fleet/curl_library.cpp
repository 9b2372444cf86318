/*
 * Loads libcurl at run time and hands out a table of its functions, so a system without the
 * library gets an error to show instead of a program that does not start. curl_library keeps one
 * initialised table for the whole process, built by load_curl_functions on the first call that
 * succeeds.
 */
#include "fleet/curl_library.h"

#include <dlfcn.h>

#include <mutex>
#include <optional>
#include <string>

namespace qorlum::fleet {

namespace {

constexpr const char* curl_soname = "libcurl.so.4";

std::string cannot_load(const char* name, const std::string& why) {
    return std::string("the network library ") + name +
           " cannot be loaded (install libcurl4): " + why;
}

// Resolves one symbol into `into`; on failure `missing` names the first symbol not found.
template <typename F> void resolve(void* lib, const char* symbol, F& into, const char*& missing) {
    // Once a symbol is missing the later calls do nothing, so a whole list can be resolved and
    // checked once at its end.
    if (missing) {
        return;
    }
    void* p = ::dlsym(lib, symbol);
    if (!p) {
        missing = symbol;
        return;
    }
    into = reinterpret_cast<F>(p);
}

} // namespace

result<curl_functions> load_curl_functions(const char* name) {
    // RTLD_NOW makes unresolved dependencies fail here rather than at a later call, and RTLD_LOCAL
    // keeps the library's symbols from resolving those of others.
    void* lib = ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        // dlerror may return null, which must not reach a std::string.
        const char* why = ::dlerror();
        return fleet_error{error_code::transfer_failed,
                           cannot_load(name, why ? why : "dlopen failed")};
    }
    curl_functions f;
    const char* missing = nullptr;
    resolve(lib, "curl_global_init", f.global_init, missing);
    resolve(lib, "curl_easy_init", f.easy_init, missing);
    resolve(lib, "curl_easy_cleanup", f.easy_cleanup, missing);
    resolve(lib, "curl_easy_reset", f.easy_reset, missing);
    resolve(lib, "curl_easy_setopt", f.easy_setopt, missing);
    resolve(lib, "curl_easy_getinfo", f.easy_getinfo, missing);
    resolve(lib, "curl_easy_perform", f.easy_perform, missing);
    resolve(lib, "curl_easy_strerror", f.easy_strerror, missing);
    resolve(lib, "curl_slist_append", f.slist_append, missing);
    resolve(lib, "curl_slist_free_all", f.slist_free_all, missing);
    if (missing) {
        ::dlclose(lib);
        return fleet_error{error_code::transfer_failed,
                           cannot_load(name, std::string("it has no ") + missing)};
    }
    // The library stays open on success, since the pointers lead into it.
    return f;
}

result<const curl_functions*> curl_library() {
    static std::mutex loading;
    static std::optional<curl_functions> loaded; // set once, never changed after
    const std::lock_guard lock(loading);
    if (loaded) {
        return &*loaded;
    }
    result<curl_functions> r = load_curl_functions(curl_soname);
    if (const fleet_error* e = error_of(r)) {
        return *e;
    }
    const curl_functions& f = std::get<curl_functions>(r);
    // curl_global_init is not thread-safe: it runs here, under the lock, before any handle.
    if (const CURLcode code = f.global_init(CURL_GLOBAL_DEFAULT); code != CURLE_OK) {
        return fleet_error{error_code::transfer_failed,
                           std::string("the network library ") + curl_soname +
                               " cannot start: " + f.easy_strerror(code)};
    }
    // Stored only after the global start succeeded, so a failed attempt is tried again at the next
    // call. The returned pointer stays valid because the table is static.
    loaded = f;
    return &*loaded;
}

} // namespace qorlum::fleet
