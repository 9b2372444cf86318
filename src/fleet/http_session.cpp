/*
 * Runs GET, resumable download and PUT transfers on one libcurl handle that is kept between calls.
 * A transfer first calls open(), which does nothing once the handle exists, then prepare(), which
 * clears what the last transfer set, then adds its own options and performs. The callbacks share a
 * sink on the calling method's stack: on_header gathers validators and date, on_body fills either
 * a string or the partial file and stops the transfer by returning fewer bytes than it was given.
 * The flags left in the sink are read before libcurl's result code, since they say why it stopped.
 */
#include "fleet/http_session.h"

#include "fleet/curl_library.h"
#include "fleet/utc_text.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace qorlum::fleet {

namespace {

// What a transfer's callbacks gather.
struct sink {
    const curl_functions* api = nullptr;
    CURL* curl = nullptr;
    std::string* body = nullptr; // for GET: the body in memory
    std::size_t limit = 0;
    staged_file* partial = nullptr; // for downloads: the partial file, appended to
    std::uint64_t have = 0;         // bytes in the partial file
    std::uint64_t size = 0;         // bytes the file must end with
    bool restart_checked = false;
    bool over_limit = false;
    int write_errno = 0;
    validators seen;
    std::optional<std::int64_t> date;
    std::string error_body; // the start of a non-2xx body, for the error line
};

// Strips spaces at both ends and the line end, then cuts the value to 512 characters, so a server
// cannot make a session keep a header of whatever length it likes.
std::string trimmed(std::string_view v) {
    while (!v.empty() && (v.back() == '\r' || v.back() == '\n' || v.back() == ' ')) {
        v.remove_suffix(1);
    }
    while (!v.empty() && v.front() == ' ') {
        v.remove_prefix(1);
    }
    return std::string(v.substr(0, 512));
}

// `name` must be given in lower case, as only the line's side is folded. The colon has to follow
// directly: "ETag: x" matches etag, while "ETagged: x" does not.
bool header_is(std::string_view line, std::string_view name) {
    if (line.size() <= name.size() || line[name.size()] != ':') {
        return false;
    }
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(line[i])) != name[i]) {
            return false;
        }
    }
    return true;
}

std::size_t on_header(char* data, std::size_t size, std::size_t n, void* user) {
    auto* s = static_cast<sink*>(user);
    const std::string_view line(data, size * n);
    // A new status line (after a redirect or a 100) starts the headers over.
    if (line.starts_with("HTTP/")) {
        s->seen = {};
        s->date.reset();
    } else if (header_is(line, "etag")) {
        // The offset skips the name and its colon: 5 for "etag:", 14 for "last-modified:".
        s->seen.etag = trimmed(line.substr(5));
    } else if (header_is(line, "last-modified")) {
        s->seen.last_modified = trimmed(line.substr(14));
    } else if (header_is(line, "date")) {
        s->date = parse_http_date(trimmed(line.substr(5)));
    }
    return size * n;
}

long status_of(const curl_functions& api, CURL* curl) {
    long status = 0;
    api.easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    return status;
}

std::size_t on_body(char* data, std::size_t size, std::size_t n, void* user) {
    auto* s = static_cast<sink*>(user);
    const std::size_t bytes = size * n;
    if (s->body) {
        // Tested before appending, so the body never exceeds `limit`. Returning 0 for a non-empty
        // chunk makes libcurl end the transfer with a write error, which callers tell apart by
        // over_limit.
        if (s->body->size() + bytes > s->limit) {
            s->over_limit = true;
            return 0;
        }
        s->body->append(data, bytes);
        return bytes;
    }
    const long status = status_of(*s->api, s->curl);
    if (status != 200 && status != 206) {
        // An error page: kept short for the message, never written to the pack.
        s->error_body.append(
            data,
            std::min<std::size_t>(bytes, 200 - std::min<std::size_t>(200, s->error_body.size())));
        return bytes;
    }
    if (!s->restart_checked) {
        s->restart_checked = true;
        // A server that ignores the Range request sends the whole pack again from its start.
        if (status == 200 && s->have > 0) {
            // With 600 bytes held, appending this answer without the cut would put byte 0 of the
            // pack at offset 600.
            if (!s->partial->truncate(0)) {
                s->write_errno = errno;
                return 0;
            }
            s->have = 0;
        }
    }
    if (s->have + bytes > s->size) {
        s->over_limit = true;
        return 0;
    }
    if (!s->partial->append({reinterpret_cast<const std::uint8_t*>(data), bytes})) {
        // write_errno must not stay 0 after a failed append, or download() would take the failure
        // for a network one; ENOSPC stands in when errno says nothing.
        s->write_errno = errno != 0 ? errno : ENOSPC;
        return 0;
    }
    s->have += bytes;
    return bytes;
}

} // namespace

// The session's libcurl state. `api` is valid whenever `curl` or `headers` is set; `error` is the
// buffer libcurl writes its message to, and `headers` is owned here because libcurl does not copy
// the list and needs it until the transfer is over.
struct http_session::handle {
    const curl_functions* api = nullptr; // set with `curl`
    CURL* curl = nullptr;
    char error[CURL_ERROR_SIZE] = {};
    curl_slist* headers = nullptr;
};

http_session::http_session(http_options options) : options_(std::move(options)), h_(new handle) {
    open(); // what failed is said by the first transfer, which tries again
}

// The table is touched only behind these tests, because `api` is still null when libcurl never
// loaded.
http_session::~http_session() {
    if (h_->headers) {
        h_->api->slist_free_all(h_->headers);
    }
    if (h_->curl) {
        h_->api->easy_cleanup(h_->curl);
    }
    delete h_;
}

std::optional<fleet_error> http_session::open() {
    if (h_->curl) {
        return std::nullopt;
    }
    const result<const curl_functions*> lib = curl_library();
    if (const fleet_error* e = error_of(lib)) {
        return *e;
    }
    const curl_functions* api = std::get<const curl_functions*>(lib);
    h_->curl = api->easy_init();
    if (!h_->curl) {
        return fleet_error{error_code::transfer_failed,
                           "libcurl could not start a transfer (out of memory?)"};
    }
    h_->api = api;
    return std::nullopt;
}

void http_session::prepare(const std::string& url) {
    CURL* c = h_->curl;
    const auto set = h_->api->easy_setopt;
    // Resetting drops the options, the pointer to the old header list among them, and so comes
    // before that list is freed; live connections and the DNS cache survive it.
    h_->api->easy_reset(c);
    if (h_->headers) {
        h_->api->slist_free_all(h_->headers);
        h_->headers = nullptr;
    }
    // Emptied so that transfer_error cannot report the message of an earlier transfer.
    h_->error[0] = '\0';
    set(c, CURLOPT_URL, url.c_str());
    set(c, CURLOPT_ERRORBUFFER, h_->error);
    set(c, CURLOPT_NOSIGNAL, 1L);
    set(c, CURLOPT_NOPROGRESS, 1L);
    const bool secure = url.starts_with("https://");
    set(c, CURLOPT_PROTOCOLS_STR, secure ? "https" : "http,https");
    set(c, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
    set(c, CURLOPT_FOLLOWLOCATION, 1L);
    set(c, CURLOPT_MAXREDIRS, options_.max_redirects);
    set(c, CURLOPT_CONNECTTIMEOUT, options_.connect_timeout);
    set(c, CURLOPT_LOW_SPEED_LIMIT, options_.slowest);
    set(c, CURLOPT_LOW_SPEED_TIME, options_.stall_timeout);
    set(c, CURLOPT_SSL_VERIFYPEER, 1L);
    set(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (options_.ca) {
        set(c, CURLOPT_CAINFO, options_.ca->c_str());
    }
    set(c, CURLOPT_USERAGENT, "qorlum-fetch/1");
    set(c, CURLOPT_HEADERFUNCTION, on_header);
    set(c, CURLOPT_WRITEFUNCTION, on_body);
}

// The buffer holds the more specific message when libcurl wrote one; otherwise the general text
// for the code is used. Must be called before the next prepare(), which empties the buffer.
fleet_error http_session::transfer_error(const std::string& url, int code) const {
    const auto c = static_cast<CURLcode>(code);
    std::string detail = h_->error[0] ? h_->error : h_->api->easy_strerror(c);
    if (c == CURLE_OPERATION_TIMEDOUT) {
        detail = "the server stopped sending, or sent too slowly (" + detail + ")";
    }
    return fleet_error{error_code::transfer_failed, url + ": " + detail};
}

result<http_response> http_session::get(const std::string& url, std::size_t limit,
                                        const validators* conditional) {
    if (auto e = open()) {
        return *e;
    }
    prepare(url);
    http_response r;
    sink s;
    s.api = h_->api;
    s.curl = h_->curl;
    s.body = &r.body;
    s.limit = limit;
    if (conditional && !conditional->etag.empty()) {
        h_->headers =
            h_->api->slist_append(h_->headers, ("If-None-Match: " + conditional->etag).c_str());
    }
    if (conditional && !conditional->last_modified.empty()) {
        h_->headers = h_->api->slist_append(
            h_->headers, ("If-Modified-Since: " + conditional->last_modified).c_str());
    }
    if (h_->headers) {
        h_->api->easy_setopt(h_->curl, CURLOPT_HTTPHEADER, h_->headers);
    }
    // Lets libcurl refuse at once when the server announces a larger size; on_body still counts,
    // for answers that announce none.
    h_->api->easy_setopt(h_->curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limit));
    // Whichever is longer wins, so the total limit never undercuts the stall limit: 60 and 30 give
    // 60, while a stall limit of 90 gives 90.
    h_->api->easy_setopt(h_->curl, CURLOPT_TIMEOUT,
                         std::max(options_.small_timeout, options_.stall_timeout));
    h_->api->easy_setopt(h_->curl, CURLOPT_WRITEDATA, &s);
    h_->api->easy_setopt(h_->curl, CURLOPT_HEADERDATA, &s);
    const CURLcode code = h_->api->easy_perform(h_->curl);
    // Asked before the general code test, because a transfer stopped by on_body also comes back as
    // an error code and would be reported as a plain write failure.
    if (s.over_limit || code == CURLE_FILESIZE_EXCEEDED) {
        return fleet_error{error_code::transfer_failed, url + ": the server sent more than the " +
                                                            std::to_string(limit) +
                                                            " bytes this file can have"};
    }
    if (code != CURLE_OK) {
        return transfer_error(url, code);
    }
    r.status = status_of(*h_->api, h_->curl);
    r.seen = s.seen;
    r.date = s.date;
    return r;
}

result<download_outcome> http_session::download(const std::string& url, staged_file& partial,
                                                std::uint64_t size) {
    if (auto e = open()) {
        return *e;
    }
    sink s;
    s.api = h_->api;
    s.curl = h_->curl;
    s.partial = &partial;
    s.size = size;
    s.have = partial.size();
    if (s.have > size && partial.truncate(0)) {
        s.have = 0; // not the start of this pack
    }
    download_outcome out;
    out.resumed_from = s.have;
    CURLcode code = CURLE_OK;
    // Start values for a partial file that is already complete: no request is made, and the tests
    // below pass on them. Only the length is compared here, not the content.
    long status = 200;
    if (s.have < size) {
        prepare(url);
        h_->api->easy_setopt(h_->curl, CURLOPT_WRITEDATA, &s);
        h_->api->easy_setopt(h_->curl, CURLOPT_HEADERDATA, &s);
        if (s.have > 0) {
            h_->api->easy_setopt(h_->curl, CURLOPT_RESUME_FROM_LARGE,
                                 static_cast<curl_off_t>(s.have));
        }
        code = h_->api->easy_perform(h_->curl);
        status = status_of(*h_->api, h_->curl);
    }
    // Flushed here, so what the next attempt resumes from is on the disk.
    const bool synced = partial.flush();
    // Saved at once, since later calls may overwrite errno before the message is built.
    const int sync_errno = errno;
    out.bytes = s.have;
    // A refused write also makes `code` an error, so the disk is looked at first; otherwise its
    // failure would be reported as a network one and the partial file kept.
    if (s.write_errno != 0 || !synced) {
        partial.discard();
        return fleet_error{error_code::unwritable_file,
                           partial.path().string() + " could not be written (" +
                               std::strerror(s.write_errno ? s.write_errno : sync_errno) +
                               "); the partial download was removed"};
    }
    if (s.over_limit) {
        partial.discard();
        return fleet_error{error_code::transfer_failed, url + ": the server sent more than the " +
                                                            std::to_string(size) +
                                                            " bytes channel.json names"};
    }
    if (code != CURLE_OK) {
        return transfer_error(url, code);
    }
    if (status != 200 && status != 206) {
        if (status == 416) {
            // The server has no such range: what the partial file holds is not its pack.
            partial.discard();
        }
        return fleet_error{error_code::transfer_failed,
                           url + ": the server answered " + std::to_string(status)};
    }
    // Catches an answer that ended normally but short, which libcurl reports as success.
    if (s.have != size) {
        return fleet_error{error_code::transfer_failed,
                           url + ": the transfer ended after " + std::to_string(s.have) + " of " +
                               std::to_string(size) + " bytes; the next check resumes it"};
    }
    return out;
}

namespace {

struct upload {
    const std::string* body;
    std::size_t at = 0;
};

// Copies what fits and moves on; returning 0 once `at` reaches the end tells libcurl the body is
// complete. A body of 100000 bytes with room for 65536 goes as 65536, then 34464, then 0.
std::size_t on_upload(char* out, std::size_t size, std::size_t n, void* user) {
    auto* u = static_cast<upload*>(user);
    const std::size_t bytes = std::min(size * n, u->body->size() - u->at);
    std::memcpy(out, u->body->data() + u->at, bytes);
    u->at += bytes;
    return bytes;
}

} // namespace

result<long> http_session::put(const std::string& url, const std::string& body) {
    if (auto e = open()) {
        return *e;
    }
    prepare(url);
    std::string answer;
    sink s;
    s.api = h_->api;
    s.curl = h_->curl;
    s.body = &answer;
    s.limit = 64 * 1024;
    upload u{&body};
    h_->headers = h_->api->slist_append(h_->headers, "Content-Type: application/json");
    h_->api->easy_setopt(h_->curl, CURLOPT_HTTPHEADER, h_->headers);
    h_->api->easy_setopt(h_->curl, CURLOPT_UPLOAD, 1L);
    h_->api->easy_setopt(h_->curl, CURLOPT_TIMEOUT,
                         std::max(options_.small_timeout, options_.stall_timeout));
    h_->api->easy_setopt(h_->curl, CURLOPT_READFUNCTION, on_upload);
    h_->api->easy_setopt(h_->curl, CURLOPT_READDATA, &u);
    h_->api->easy_setopt(h_->curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(body.size()));
    h_->api->easy_setopt(h_->curl, CURLOPT_WRITEDATA, &s);
    h_->api->easy_setopt(h_->curl, CURLOPT_HEADERDATA, &s);
    const CURLcode code = h_->api->easy_perform(h_->curl);
    // An answer longer than the limit is no failure here: the status line came before its body,
    // and the status is all that is returned.
    if (code != CURLE_OK && !s.over_limit) {
        return transfer_error(url, code);
    }
    return status_of(*h_->api, h_->curl);
}

} // namespace qorlum::fleet
