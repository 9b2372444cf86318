// libcurl, loaded when the first transfer needs it rather than linked into every process: the
// library and its TLS, LDAP and SSH dependencies cost a process that never fetches (the player,
// `serve` with nothing subscribed, every other tool command) several MiB resident.
//
// The table holds the few functions the HTTP session calls, with libcurl's own types from
// <curl/curl.h>; its ABI (libcurl.so.4) has kept these signatures since 2006. Once loaded, the
// library stays mapped for the life of the process (no dlclose): sessions' handles and libcurl's
// global state live in it.
#pragma once

#include "fleet/fleet_error.h"

#include <curl/curl.h>

namespace qorlum::fleet {

struct curl_functions {
    CURLcode (*global_init)(long flags) = nullptr;
    CURL* (*easy_init)() = nullptr;
    void (*easy_cleanup)(CURL*) = nullptr;
    void (*easy_reset)(CURL*) = nullptr;
    CURLcode (*easy_setopt)(CURL*, CURLoption, ...) = nullptr;
    CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...) = nullptr;
    CURLcode (*easy_perform)(CURL*) = nullptr;
    const char* (*easy_strerror)(CURLcode) = nullptr;
    curl_slist* (*slist_append)(curl_slist*, const char*) = nullptr;
    void (*slist_free_all)(curl_slist*) = nullptr;
};

// Opens the shared library `name` and resolves every function of the table from it; a library
// that cannot be opened, or lacks one of them, is the error (and is closed again).
result<curl_functions> load_curl_functions(const char* name);

// The process's libcurl.so.4, loaded and started (curl_global_init) by the first caller, the
// others waiting for it. After a failure the next call tries again, so installing the library
// mends a running player at its next check. The table lives as long as the process.
result<const curl_functions*> curl_library();

} // namespace qorlum::fleet
