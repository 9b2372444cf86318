// One request as the console's handlers see it, and what they answer; the server (console_server)
// moves them to and from libmicrohttpd.
#pragma once

#include "upload_spool.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qorlum::console {

enum class body_kind : std::uint8_t {
    none,
    json,           // a small JSON object
    message_upload, // an audio file, to disk
    pack_upload,    // a pack file, to disk
};

inline constexpr std::size_t json_body_limit = 64 * 1024;

struct http_request {
    std::string method;
    std::string path;
    std::map<std::string, std::string> query;
    std::string body;                     // a JSON body
    std::unique_ptr<upload_spool> upload; // an upload, finished
    std::string session;                  // the cookie's value, once it named a session
};

struct http_reply {
    int status = 200;
    std::string type = "application/json";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    bool event_stream = false; // the body is the page's event stream instead
    // Or the body, then `file_bytes` of this open file, read as they are sent (a preview).
    int file = -1;
    std::uint64_t file_bytes = 0;
    bool file_signed8 = false; // signed 8-bit samples, sent unsigned as 8-bit WAV holds them
};

class console_server;

struct route {
    const char* method;
    const char* path;
    bool open;      // served without a session
    body_kind body; // what a POST brings
    http_reply (*handle)(console_server&, http_request&);
};

// The API's routes; the pages are page_assets.h.
const std::vector<route>& api_routes();

// A JSON answer: {"ok": true, ...} or {"ok": false, "error": TEXT} with its status.
http_reply json_reply(int status, const std::string& body);
http_reply error_reply(int status, const std::string& text);

} // namespace qorlum::console
