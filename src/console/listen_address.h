// Where the console listens: "HOST:PORT" or "[V6]:PORT" as --listen gives it, numeric only (a
// name would make the address depend on a resolver), and whether it is this machine's loopback,
// the one place where a password may cross in the clear.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <optional>
#include <string>
#include <variant>

namespace qorlum::console {

inline constexpr const char* default_listen = "127.0.0.1:8470";

struct listen_address {
    sockaddr_storage addr{};
    socklen_t length = 0;
    bool loopback = false;
    bool v6 = false;
    std::string text; // as given
};

// The address, or why the text is none.
std::variant<listen_address, std::string> parse_listen(const std::string& text);

} // namespace qorlum::console
