// A time in seconds since 1970 as the fleet's lines show it: "2026-12-25 07:14:03 UTC".
// And the shop's clock against the server's: the offset a check measures from the index's `Date`
// header (server minus shop, seconds), the time the shop judges go-live and expiry by (its own
// clock plus that offset, so a shop whose clock runs wrong still goes live with the others), and
// the line that says so once the offset is more than clock_skew_max either way.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qorlum::fleet {

std::string utc_text(std::int64_t epoch);

inline constexpr std::int64_t clock_skew_max = 5 * 60;

// An HTTP date in its one current form, "Sun, 06 Nov 1994 08:49:37 GMT", as seconds since 1970;
// nothing for any other text (the obsolete forms are not sent by a server of this century).
std::optional<std::int64_t> parse_http_date(std::string_view text);

// A Date has whole seconds and comes a round trip after the shop read its clock, so an offset
// of a second or two is the measure's own error, not the clock's: correcting by it would put a
// pack live up to two seconds before its time. Offsets within it count as none.
inline constexpr std::int64_t clock_offset_noise = 2;

// The server's time now, from the shop's clock and the measured offset.
inline std::int64_t server_time(std::int64_t shop_now, std::int64_t offset) {
    const bool noise = offset <= clock_offset_noise && offset >= -clock_offset_noise;
    return shop_now + (noise ? 0 : offset);
}

// "this shop's clock is 10 min behind the server's; ..." when the offset is over the limit,
// otherwise empty.
std::string clock_skew_line(std::int64_t offset);

} // namespace qorlum::fleet
