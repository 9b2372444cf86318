// The console's HTTP server (libmicrohttpd, a thread per connection so that a slow client or a
// page's event stream holds only its own thread): what every request must show before it is
// served, and the requests' life from the first header to the last uploaded byte.
//
// - Only the login page and what it needs are served without a session; every other page and
//   API answers 401 without one.
// - Every POST needs an Origin that is this server's own (scheme and Host) and, but for the
//   login itself, the session's CSRF token in X-CSRF-Token.
// - Bodies are bounded: 64 KiB of JSON, a message upload 20 MiB, a pack 2 GiB. An upload goes
//   to disk as it arrives (upload_spool.h); one past its bound is answered 413 at once and
//   nothing of it is kept.
// - Paths are matched whole against a fixed table: no path is ever joined to a directory.
#pragma once

#include "console_sessions.h"
#include "listen_address.h"
#include "player_link.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

struct MHD_Daemon;

namespace qorlum::console {

struct console_config {
    std::filesystem::path dir; // absolute
    listen_address listen;
    std::optional<std::string> tls_cert; // PEM text
    std::optional<std::string> tls_key;
};

class console_server {
public:
    explicit console_server(console_config config);
    ~console_server();
    console_server(const console_server&) = delete;
    console_server& operator=(const console_server&) = delete;

    // Starts listening; why not, when it cannot.
    std::optional<std::string> start();

    // For the request handlers.
    const console_config& config() const { return config_; }
    console_sessions& sessions() { return sessions_; }
    player_link& link() { return link_; }
    bool tls() const { return config_.tls_cert.has_value(); }
    // Logins check the hash one at a time: each costs 64 MiB for a moment.
    std::mutex& login_check() { return login_check_; }

private:
    console_config config_;
    console_sessions sessions_;
    player_link link_;
    std::mutex login_check_;
    MHD_Daemon* daemon_ = nullptr;
};

} // namespace qorlum::console
