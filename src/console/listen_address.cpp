/*
 * Turns the --listen text into a socket address ready for bind, or into one message that shows the
 * expected form, whatever was wrong. The text is split at its last colon, the port is checked, and
 * brackets around the host choose IPv6 over IPv4.
 */
#include "listen_address.h"

#include <arpa/inet.h>

#include <charconv>
#include <cstring>

namespace qorlum::console {

std::variant<listen_address, std::string> parse_listen(const std::string& text) {
    const std::string how = "--listen \"" + text +
                            "\": give HOST:PORT with a numeric address, "
                            "such as 127.0.0.1:8470 or [::1]:8470";
    // The last colon, since an IPv6 host has its own: "[::1]:8470" gives "[::1]" and "8470".
    const auto colon = text.rfind(':');
    if (colon == std::string::npos || colon + 1 >= text.size()) {
        return how;
    }
    std::string host = text.substr(0, colon);
    const std::string port_text = text.substr(colon + 1);
    unsigned port = 0;
    const auto [end, ec] =
        std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
    // The number must use up the whole text, so "8470x" is refused. Port 0 is too, as it would let
    // the system pick one.
    if (ec != std::errc() || end != port_text.data() + port_text.size() || port == 0 ||
        port > 65535) {
        return how;
    }
    listen_address a;
    a.text = text;
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
        sockaddr_in6 s{};
        s.sin6_family = AF_INET6;
        s.sin6_port = htons(static_cast<std::uint16_t>(port));
        if (::inet_pton(AF_INET6, host.c_str(), &s.sin6_addr) != 1) {
            return how;
        }
        a.loopback = IN6_IS_ADDR_LOOPBACK(&s.sin6_addr);
        a.v6 = true;
        std::memcpy(&a.addr, &s, sizeof s);
        a.length = sizeof s;
        return a;
    }
    sockaddr_in s{};
    s.sin_family = AF_INET;
    s.sin_port = htons(static_cast<std::uint16_t>(port));
    if (::inet_pton(AF_INET, host.c_str(), &s.sin_addr) != 1) {
        return how;
    }
    a.loopback = (ntohl(s.sin_addr.s_addr) >> 24) == 127;
    std::memcpy(&a.addr, &s, sizeof s);
    a.length = sizeof s;
    return a;
}

} // namespace qorlum::console
