// Transfers over HTTP(S) through libcurl (loaded by the first session, curl_library.h), for one
// thread at a time: the small GETs of the index and signature (conditional, answered 304 when
// unchanged), the download of a pack to a partial file that resumes with a Range request, and
// the PUT of a report.
//
// Every transfer is bounded: TLS is verified (the system's CA store or a given CA file),
// proxies come from the usual environment (libcurl's own reading of http_proxy and the rest),
// a connection that takes longer than the connect timeout or that moves less than a KiB a
// second for the stall timeout ends, the small transfers have a time limit of their own (a
// server dripping an index a byte at a time cannot hold a check for hours), at most a few redirects
// are followed (to http or https only, and from https to https only), and a body longer than the
// caller's limit is cut off there. A session keeps its connection between transfers, so a check
// costs one connection. Without libcurl on the machine every transfer fails with the error that
// says so, and the next one tries to load it again.
#pragma once

#include "fleet/fleet_error.h"
#include "library/staged_file.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace qorlum::fleet {

struct http_options {
    std::optional<std::filesystem::path> ca;
    long connect_timeout = 20; // seconds
    long stall_timeout = 30;   // seconds below `slowest` bytes a second end a transfer
    long slowest = 1024;       // bytes a second: a shop's line is faster, a drip is not
    long small_timeout = 60;   // seconds for the whole of an index, a signature or a report
    long max_redirects = 5;
};

struct validators {
    std::string etag;
    std::string last_modified;
};

struct http_response {
    long status = 0;
    std::string body;
    validators seen;                  // the response's ETag and Last-Modified
    std::optional<std::int64_t> date; // the response's Date: the server's clock
};

// How a download ended.
struct download_outcome {
    std::uint64_t bytes = 0;        // the partial file's size now
    std::uint64_t resumed_from = 0; // the offset a Range request started at; 0 from the start
};

class http_session {
public:
    explicit http_session(http_options options);
    ~http_session();
    http_session(const http_session&) = delete;
    http_session& operator=(const http_session&) = delete;

    // A GET of at most `limit` body bytes; with `conditional`, its validators are sent and an
    // answer of 304 has an empty body. Any status comes back; failing to get one is the error.
    result<http_response> get(const std::string& url, std::size_t limit,
                              const validators* conditional = nullptr);

    // Downloads `url` into `partial` (a staged file resumed) until it holds `size` bytes,
    // resuming from the bytes it already holds, and flushes it. More bytes than `size` end the
    // transfer with an error. When the disk refuses a write the partial file is discarded (the
    // error says so); after a cut it stays for the next attempt.
    result<download_outcome> download(const std::string& url, staged_file& partial,
                                      std::uint64_t size);

    // A PUT of `body`; the status, or what failed.
    result<long> put(const std::string& url, const std::string& body);

private:
    struct handle;
    // Loads libcurl and makes the session's handle when it has none yet; what failed.
    std::optional<fleet_error> open();
    void prepare(const std::string& url);
    fleet_error transfer_error(const std::string& url, int code) const;

    http_options options_;
    handle* h_;
};

} // namespace qorlum::fleet
