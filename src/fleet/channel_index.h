// channel.json: the index of a channel, what a studio publishes and every shop checks first.
// It names the pack (a file beside it, by a name that carries its hash), its size and SHA-256,
// the sequence that only grows, and when the pack goes live. The index is signed
// (channel.json.minisig), so once its signature holds, its contents are the studio's own;
// the parser is strict all the same, since it reads bytes off the network before the
// signature is checked by its caller and a damaged studio file must not mislead a shop.
#pragma once

#include "fleet/fleet_error.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qorlum::fleet {

// Format 2 binds the index to its channel (`channel`) and gives it an end (`expires`); an index
// of format 1, from an older publisher, has neither and is still read: it names no channel and
// never expires.
inline constexpr int channel_format = 2;
inline constexpr std::size_t channel_name_max = 64;
inline constexpr const char* index_name = "channel.json";
inline constexpr const char* signature_name = "channel.json.minisig";
// An index larger than this is no index (the real one is a few hundred bytes).
inline constexpr std::size_t index_size_max = 16 * 1024;
// A pack the index may name; the subscriber's own limit may be lower.
inline constexpr std::uint64_t pack_size_max = std::uint64_t{1} << 40;
inline constexpr std::size_t report_url_max = 1024;

struct channel_index {
    int format = channel_format;
    std::string channel; // the channel's name, chosen at its first publish; empty in format 1
    std::uint64_t sequence = 0; // 1 for a channel's first publish, one more for each after
    std::string pack;           // the pack's file name beside channel.json
    std::uint64_t size = 0;     // the pack's bytes
    std::string sha256;         // 64 lower-case hex digits
    std::int64_t go_live = 0;   // seconds since 1970 when the pack goes live; 0 at once
    std::int64_t published = 0; // seconds since 1970
    std::int64_t expires = 0;   // seconds since 1970 from which no shop takes it; 0 in format 1
    // A staged rollout: the pack goes live only at the shops in_rollout names; widening it
    // signs the same sequence again with a larger share. A halted one is taken by no shop
    // more (those that have it keep it).
    int rollout = 100; // percent of the shops, 1 to 100
    bool halted = false;
    // A key rotation: the public key line of the studio's next key, in an index signed by the
    // key the shops have. A shop that verifies it takes only the next key from then on.
    std::string next_key;
    std::optional<std::string> report_url; // where players put their reports (http or https)

    friend bool operator==(const channel_index&, const channel_index&) = default;
};

std::string index_text(const channel_index& index);
result<channel_index> parse_index(std::string_view text);

// Whether the shop of `player_id` takes the index's pack: its hash of (player id, sequence)
// falls under the rollout's share, so a widening keeps every shop that had it, and each
// sequence draws its own shops.
bool in_rollout(const channel_index& index, const std::string& player_id);

// The rules the index's fields follow, for the publisher to check its input by.
bool valid_pack_name(std::string_view name);
bool valid_channel_name(std::string_view name); // letters, digits, '.', '-', '_', as a pack's
bool valid_sha256(std::string_view hex);
bool valid_http_url(std::string_view url);

} // namespace qorlum::fleet
