/*
 * Serves the console over HTTP or HTTPS with libmicrohttpd, one thread to a connection. The
 * library calls on_request several times for a request: the first call makes an exchange and has
 * admit check it, the next ones hand over the body, and the last runs the route's handler or sends
 * the page asset. send then makes the reply a copied buffer, a file or an endless event stream,
 * and on_completed frees the exchange. On destruction the player link stops before the daemon,
 * because the streams wait on it.
 */
#include "console_server.h"

#include "http_exchange.h"
#include "page_assets.h"

#include <microhttpd.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace qorlum::console {

namespace {

// How long a page's event stream waits before it sends a comment to keep the line open.
constexpr std::chrono::seconds event_keepalive{15};
// More connections than any shop's browsers make; past it the server takes no more for a while.
constexpr unsigned connection_limit = 1000;
// A connection that sends nothing for this long is closed (a slow or stalled client).
constexpr unsigned idle_seconds = 30;
// Each connection has a thread, so the stacks add up: 1000 connections of 256 KiB reserve 250 MiB.
constexpr std::size_t thread_stack = 256 * 1024;

// What a request has brought so far, from its first call to the end of its body.
struct exchange {
    // At most one of `handler` and `asset` is set, as admit looks for an asset only when no route
    // matched. Both point at entries the exchange does not own.
    http_request request;
    const route* handler = nullptr;
    const page_asset* asset = nullptr;
    std::optional<http_reply> refusal; // answered before the body (or instead of it)
    // Once set, later calls drop what is left of the body and queue no second reply.
    bool answered = false;
};

// A header that is absent reads as an empty one, so the callers have one case to test.
std::string header(MHD_Connection* c, MHD_ValueKind kind, const char* name) {
    const char* v = MHD_lookup_connection_value(c, kind, name);
    return v != nullptr ? std::string(v) : std::string();
}

// A key given twice keeps its last value, and one without a value is stored as empty.
MHD_Result collect_query(void* cls, MHD_ValueKind, const char* key, const char* value) {
    auto* query = static_cast<std::map<std::string, std::string>*>(cls);
    (*query)[key] = value != nullptr ? value : "";
    return MHD_YES;
}

// The page's event stream: the status now, then each event of the player as it comes.
struct event_stream {
    // The session is the cookie, looked up again as the stream goes on; `seq` is the place reached
    // in the player's events; `pending` holds text made but not yet taken by the library.
    console_server* server;
    std::string session;
    std::uint64_t seq = 0;
    std::string pending;
};

// A status line becomes a "status" event that carries only the status; any other line becomes a
// "player" event that carries the whole line. The JSON is written without line breaks, since one
// would cut the data field short, and the blank line at the end closes the event.
std::string event_text(const nlohmann::json& line) {
    const std::string kind = line.value("event", "message");
    const nlohmann::json data = kind == "status" ? line.value("status", nlohmann::json()) : line;
    return "event: " + (kind == "status" ? kind : std::string("player")) +
           "\ndata: " + data.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) +
           "\n\n";
}

ssize_t stream_more(void* cls, std::uint64_t, char* buf, std::size_t max) {
    auto* s = static_cast<event_stream*>(cls);
    // New events are fetched only when the last text is used up. With room for 4096 bytes, 5000
    // pending ones go out as 4096 and then 904.
    if (s->pending.empty()) {
        // Asked before each wait, so the stream of a session that was closed ends once the current
        // wait is over and its text is sent.
        if (!s->server->sessions().touch(s->session)) {
            return MHD_CONTENT_READER_END_OF_STREAM; // logged out or expired
        }
        const auto events = s->server->link().events_after(
            s->seq, std::chrono::duration_cast<std::chrono::milliseconds>(event_keepalive));
        for (const link_event& e : events) {
            s->pending += event_text(e.line);
        }
        if (s->pending.empty()) {
            // A line that starts with a colon is a comment in an event stream and the page never
            // sees it. It also gives this call something to return after a wait without events.
            s->pending = ": still here\n\n";
        }
    }
    const std::size_t n = std::min(max, s->pending.size());
    std::memcpy(buf, s->pending.data(), n);
    s->pending.erase(0, n);
    return static_cast<ssize_t>(n);
}

void stream_end(void* cls) {
    delete static_cast<event_stream*>(cls);
}

// A file sent after a head of its own, read as the client takes it.
struct file_stream {
    // `head` goes out first, then `left` bytes from `fd`, which this struct owns until file_end
    // closes it.
    std::string head;
    int fd;
    std::uint64_t left;
    bool signed8;
};

ssize_t file_more(void* cls, std::uint64_t pos, char* buf, std::size_t max) {
    auto* f = static_cast<file_stream*>(cls);
    // `pos` counts from the start of the whole reply. With a head of 44 bytes, the call at 0
    // returns those 44 alone, however much room there is, and the next comes at 44. From there the
    // descriptor keeps its own place.
    if (pos < f->head.size()) {
        const std::size_t n = std::min(max, f->head.size() - static_cast<std::size_t>(pos));
        std::memcpy(buf, f->head.data() + pos, n);
        return static_cast<ssize_t>(n);
    }
    if (f->left == 0) {
        return MHD_CONTENT_READER_END_OF_STREAM;
    }
    const ssize_t got = ::read(f->fd, buf, std::min<std::uint64_t>(max, f->left));
    if (got <= 0) {
        return MHD_CONTENT_READER_END_WITH_ERROR; // the file ended early: cut, not padded
    }
    f->left -= static_cast<std::uint64_t>(got);
    if (f->signed8) {
        for (ssize_t i = 0; i < got; ++i) {
            // Turning the top bit moves signed samples to the unsigned scale: silence goes from 0
            // to 128, and the lowest value, -128, from 0x80 to 0.
            buf[i] = static_cast<char>(static_cast<unsigned char>(buf[i]) ^ 0x80);
        }
    }
    return got;
}

// Runs when the response is freed, which is also the case when the client left early, so the
// descriptor is closed either way.
void file_end(void* cls) {
    auto* f = static_cast<file_stream*>(cls);
    ::close(f->fd);
    delete f;
}

void common_headers(MHD_Response* r) {
    MHD_add_response_header(r, "Cache-Control", "no-store");
    MHD_add_response_header(r, "X-Content-Type-Options", "nosniff");
    MHD_add_response_header(r, "Referrer-Policy", "no-referrer");
    MHD_add_response_header(r, "X-Frame-Options", "DENY");
    // `blob:` is allowed for media so that the page can play audio it has fetched into memory;
    // without it the browser would block that.
    MHD_add_response_header(r, "Content-Security-Policy",
                            "default-src 'self'; media-src 'self' blob:; img-src 'self' data:; "
                            "frame-ancestors 'none'; form-action 'self'; base-uri 'none'");
}

MHD_Result send(MHD_Connection* c, console_server& server, exchange& x, http_reply reply) {
    x.answered = true;
    MHD_Response* r = nullptr;
    if (reply.event_stream) {
        auto* stream = new event_stream{&server, x.request.session, 0, {}};
        // The stream starts with the present status, so a page need not wait for the next change.
        // `seq` is then moved past the events already there, without waiting, or the page would be
        // told old ones after the newer status.
        stream->pending = event_text({{"event", "status"}, {"status", server.link().status()}});
        // The events from here on: the status above is the newest already.
        (void)server.link().events_after(stream->seq, std::chrono::milliseconds(0));
        r = MHD_create_response_from_callback(MHD_SIZE_UNKNOWN, 4096, stream_more, stream,
                                              stream_end);
        reply.type = "text/event-stream";
    } else if (reply.file >= 0) {
        // Announced as the length of the reply, 44 + 4800 = 4844 for example. It has to be worked
        // out before the next statement moves the body away.
        const std::uint64_t total = reply.body.size() + reply.file_bytes;
        auto* f = new file_stream{std::move(reply.body), reply.file, reply.file_bytes,
                                  reply.file_signed8};
        r = MHD_create_response_from_callback(total, 64 * 1024, file_more, f, file_end);
    } else {
        // Copied, because `reply` is gone when this function returns while the library may still
        // be sending.
        r = MHD_create_response_from_buffer(reply.body.size(), reply.body.data(),
                                            MHD_RESPMEM_MUST_COPY);
    }
    if (r == nullptr) {
        return MHD_NO;
    }
    MHD_add_response_header(r, "Content-Type", reply.type.c_str());
    common_headers(r);
    for (const auto& [name, value] : reply.headers) {
        MHD_add_response_header(r, name.c_str(), value.c_str());
    }
    const MHD_Result queued = MHD_queue_response(c, static_cast<unsigned>(reply.status), r);
    // Gives up this function's hold only; a queued response is kept by the library until it is
    // sent.
    MHD_destroy_response(r);
    return queued;
}

// The 401 of a page: the login page itself, so that a browser sent to any page can log in.
http_reply unauthorised(bool page) {
    if (page) {
        const page_asset* login = find_asset("/login");
        http_reply r;
        r.status = 401;
        r.type = std::string(login->type);
        r.body = std::string(login->body);
        return r;
    }
    return error_reply(401, "not logged in; log in first");
}

// The checks of the first call, before any body byte is read: the route, the session, the origin
// and the token. A refusal is answered then.
void admit(MHD_Connection* c, console_server& server, exchange& x) {
    http_request& req = x.request;
    bool path_known = false;
    // Goes on after a path matches, since one path can have a row for each method. `path_known`
    // later tells a wrong method (405) from an unknown page (404).
    for (const route& r : api_routes()) {
        if (req.path == r.path) {
            path_known = true;
            if (req.method == r.method) {
                x.handler = &r;
            }
        }
    }
    if (x.handler == nullptr && (req.method == "GET" || req.method == "HEAD")) {
        x.asset = find_asset(req.path);
    }
    const bool open = x.handler != nullptr ? x.handler->open : x.asset != nullptr && x.asset->open;
    const std::string cookie = header(c, MHD_COOKIE_KIND, "qorlum_console");
    const auto info = cookie.empty() ? std::nullopt : server.sessions().touch(cookie);
    if (info) {
        req.session = cookie;
    }
    if (!open && !info) {
        // Known or not: without a session nothing is told, not even what exists.
        x.refusal = unauthorised(req.path.rfind("/api/", 0) != 0);
        return;
    }
    if (x.handler == nullptr && x.asset == nullptr) {
        x.refusal = path_known ? error_reply(405, "that method is not taken here")
                               : error_reply(404, "no such page");
        return;
    }
    if (req.method == "POST") {
        const std::string scheme = server.tls() ? "https://" : "http://";
        const std::string host = header(c, MHD_HEADER_KIND, "Host");
        if (host.empty() || header(c, MHD_HEADER_KIND, "Origin") != scheme + host) {
            x.refusal = error_reply(403, "refused: the request does not come from this console's "
                                         "own page");
            return;
        }
        // Both pointers hold here: a POST never gets an asset, so without a handler it was refused
        // above, and a route that is not open has come this far only with a session.
        if (!x.handler->open && header(c, MHD_HEADER_KIND, "X-CSRF-Token") != info->csrf) {
            x.refusal = error_reply(403, "refused: the request lacks this session's token; "
                                         "reload the page");
            return;
        }
    }
    const std::string length = header(c, MHD_HEADER_KIND, "Content-Length");
    // A route that takes no body has a limit of 0, so a pause request that announces even one byte
    // is refused.
    const std::uint64_t limit = x.handler == nullptr                 ? 0
                                : x.handler->body == body_kind::json ? json_body_limit
                                : x.handler->body == body_kind::message_upload
                                    ? message_upload_limit
                                : x.handler->body == body_kind::pack_upload ? pack_upload_limit
                                                                            : 0;
    // An early answer for a body that states its size. A chunked one has no Content-Length and
    // passes here; take_body counts it as it arrives.
    if (!length.empty() && std::strtoull(length.c_str(), nullptr, 10) > limit) {
        x.refusal =
            error_reply(413, "refused: the upload is larger than the " +
                                 std::to_string(limit / (1024 * 1024)) + " MiB this console takes");
        return;
    }
    if (x.handler != nullptr && (x.handler->body == body_kind::message_upload ||
                                 x.handler->body == body_kind::pack_upload)) {
        // Made last, so that a request refused by the checks above never gets a spool in the
        // installation.
        req.upload = std::make_unique<upload_spool>(server.config().dir, limit);
        if (!req.upload->ok()) {
            x.refusal = error_reply(507, "the upload has nowhere to go: " + req.upload->error());
        }
    }
}

// Takes a piece of the body; a refusal when it is past its bound or cannot be kept.
void take_body(exchange& x, const char* data, std::size_t size) {
    http_request& req = x.request;
    if (req.upload) {
        if (!req.upload->write(data, size)) {
            x.refusal =
                req.upload->over()
                    ? error_reply(413, "refused: the upload is larger than the " +
                                           std::to_string((x.handler->body == body_kind::pack_upload
                                                               ? pack_upload_limit
                                                               : message_upload_limit) /
                                                          (1024 * 1024)) +
                                           " MiB this console takes; nothing was kept")
                    : error_reply(507, req.upload->error());
            // Dropped only after the refusal is made, because its text is read from the spool.
            req.upload.reset();
        }
        return;
    }
    // A body that just reaches the limit is still taken; the sum is tested before the append, so
    // memory never holds more than that.
    if (req.body.size() + size > json_body_limit) {
        x.refusal = error_reply(413, "refused: the request is too large");
        return;
    }
    req.body.append(data, size);
}

MHD_Result on_request(void* cls, MHD_Connection* c, const char* url, const char* method,
                      const char*, const char* data, std::size_t* size, void** state) {
    auto& server = *static_cast<console_server*>(cls);
    auto* x = static_cast<exchange*>(*state);
    // The library hands back the same `state` for each call of a request, so null marks the first.
    if (x == nullptr) {
        x = new exchange;
        *state = x;
        x->request.method = method;
        x->request.path = url;
        MHD_get_connection_values(c, MHD_GET_ARGUMENT_KIND, collect_query, &x->request.query);
        admit(c, server, *x);
        if (x->refusal) {
            return send(c, server, *x, std::move(*x->refusal));
        }
        // No reply yet: the library goes on to the body. A request without one is called again
        // too, with a size of 0, and is answered then.
        return MHD_YES;
    }
    if (x->answered) {
        *size = 0; // the rest of a refused body is dropped
        return MHD_YES;
    }
    if (*size > 0) {
        // Setting the size to 0 afterwards tells the library that the whole piece was used; it
        // would offer the rest again otherwise.
        take_body(*x, data, *size);
        *size = 0;
        if (x->refusal) {
            return send(c, server, *x, std::move(*x->refusal));
        }
        return MHD_YES;
    }
    // A later call with no data means that the body is complete.
    if (x->asset != nullptr) {
        http_reply r;
        r.type = std::string(x->asset->type);
        r.body = std::string(x->asset->body);
        return send(c, server, *x, std::move(r));
    }
    // Comes before the handler, which gives the spooled file's path to the player; a file that
    // could not be completed must not get there.
    if (x->request.upload && !x->request.upload->finish()) {
        return send(c, server, *x, error_reply(507, x->request.upload->error()));
    }
    return send(c, server, *x, x->handler->handle(server, x->request));
}

// Percent-decoding of the path and the query, but for an encoded slash, backslash or NUL: those
// stay as they came, so that no path can name a place through them (it then matches nothing).
std::size_t unescape(void*, MHD_Connection*, char* s) {
    const auto hex = [](char c) {
        return c >= '0' && c <= '9'   ? c - '0'
               : c >= 'a' && c <= 'f' ? c - 'a' + 10
               : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                      : -1;
    };
    char* out = s;
    for (const char* in = s; *in != '\0'; ++in) {
        // The tests run left to right and a NUL is no hex digit, so a text ending in "%" or "%2"
        // is not read past its end. "a%20b" becomes "a b", while "a%2Fb" stays as it is. Each
        // escape shrinks to one byte, so writing never overtakes reading in the shared buffer.
        if (*in == '%' && hex(in[1]) >= 0 && hex(in[2]) >= 0) {
            const char c = static_cast<char>(hex(in[1]) * 16 + hex(in[2]));
            if (c != '/' && c != '\\' && c != '\0') {
                *out++ = c;
                in += 2;
                continue;
            }
        }
        *out++ = *in;
    }
    *out = '\0';
    return static_cast<std::size_t>(out - s);
}

void on_completed(void*, MHD_Connection*, void** state, MHD_RequestTerminationCode) {
    // The state is still null when a connection ended before its first call, and deleting null
    // does nothing.
    delete static_cast<exchange*>(*state); // an upload's file goes with it
    *state = nullptr;
}

} // namespace

// The link takes its directory from `config_`, since the parameter has been moved from; `config_`
// must therefore be declared before `link_`.
console_server::console_server(console_config config)
    : config_(std::move(config)), link_(config_.dir) {}

console_server::~console_server() {
    link_.stop(); // the event streams end, so that their threads can be joined
    if (daemon_ != nullptr) {
        // Waits for the connection threads, which use this object, so it has to happen before the
        // members are destroyed.
        MHD_stop_daemon(daemon_);
    }
}

std::optional<std::string> console_server::start() {
    unsigned flags = MHD_USE_THREAD_PER_CONNECTION | MHD_USE_INTERNAL_POLLING_THREAD |
                     MHD_USE_POLL | MHD_USE_ERROR_LOG;
    if (config_.listen.v6) {
        flags |= MHD_USE_IPv6;
    }
    if (tls()) {
        flags |= MHD_USE_TLS;
    }
    const auto* addr = reinterpret_cast<const sockaddr*>(&config_.listen.addr);
    // One field holds either kind of address, and `v6` says which layout to read. The port is
    // stored in network order, hence ntohs.
    const std::uint16_t port =
        ntohs(config_.listen.v6 ? reinterpret_cast<const sockaddr_in6*>(addr)->sin6_port
                                : reinterpret_cast<const sockaddr_in*>(addr)->sin_port);
    // The entries hold pointers into `config_` and copy nothing themselves; the member lives as
    // long as the daemon does.
    std::vector<MHD_OptionItem> options = {
        {MHD_OPTION_SOCK_ADDR, 0, const_cast<sockaddr*>(addr)},
        {MHD_OPTION_NOTIFY_COMPLETED, reinterpret_cast<intptr_t>(on_completed), nullptr},
        {MHD_OPTION_CONNECTION_LIMIT, connection_limit, nullptr},
        {MHD_OPTION_CONNECTION_TIMEOUT, idle_seconds, nullptr},
        {MHD_OPTION_THREAD_STACK_SIZE, thread_stack, nullptr},
        {MHD_OPTION_UNESCAPE_CALLBACK, reinterpret_cast<intptr_t>(unescape), nullptr},
    };
    if (tls()) {
        options.push_back(
            {MHD_OPTION_HTTPS_MEM_KEY, 0, const_cast<char*>(config_.tls_key->c_str())});
        options.push_back(
            {MHD_OPTION_HTTPS_MEM_CERT, 0, const_cast<char*>(config_.tls_cert->c_str())});
    }
    // Must stay last: the library reads the array up to this entry and would ignore the TLS
    // options if they came after it.
    options.push_back({MHD_OPTION_END, 0, nullptr});
    // `this` comes back as the first argument of on_request, so the server must not be moved while
    // the daemon runs.
    daemon_ = MHD_start_daemon(flags, port, nullptr, nullptr, on_request, this, MHD_OPTION_ARRAY,
                               options.data(), MHD_OPTION_END);
    if (daemon_ == nullptr) {
        return "cannot listen on " + config_.listen.text + " (" + std::strerror(errno) +
               "; another program may hold it)";
    }
    return std::nullopt;
}

} // namespace qorlum::console
