// Publishing a pack to a channel directory, which any static web server can then serve.
//
// A publish writes the pack under "pack-<sha256>.qor", then the signature and the index, each
// to a temporary file that is flushed and renamed into place, and the directory flushed after
// each step. A reader sees the old channel or the new one: the index names a pack that is
// already whole, and between the two renames the old index with the new signature (or the
// new index with the old one) fails its check and is fetched again next time. The packs of the
// last three different publishes stay (history.jsonl says which), so a shop that read an
// earlier index just before can still fetch what it names and a rollback finds its pack;
// older packs are removed. Every change appends its line to history.jsonl. One publish at a
// time: a second one waits for nothing and is refused.
#pragma once

#include "fleet/channel_index.h"
#include "fleet/fleet_error.h"
#include "fleet/minisign.h"

#include <filesystem>
#include <optional>

namespace qorlum::fleet {

inline constexpr std::int64_t default_validity = 30 * 24 * 3600;

struct publish_request {
    std::filesystem::path channel_dir;
    std::filesystem::path pack;
    std::int64_t go_live = 0; // 0: at once
    std::int64_t now = 0;
    std::optional<std::string> report_url;
    // The channel's name: by default the name its index has, or for a new channel the channel
    // directory's own name. A channel's name never changes: its shops take only their own.
    std::optional<std::string> channel;
    // How long the index is taken, from its go-live time (or from now when that has passed).
    std::int64_t valid = default_validity;
    // The share of the shops that take the pack (in_rollout), 1 to 100.
    int rollout = 100;
    // The sequence to publish as, above the channel's own; by default one above it (1 for a new
    // channel). For a channel whose index was lost: its shops take only a sequence above the
    // one they applied.
    std::optional<std::uint64_t> sequence;
};

// The index now in place. Refused before anything is written: a pack the import would refuse
// (with the survey's first problem), an index in the directory that does not parse.
result<channel_index> publish_channel(const publish_request& req, const secret_key& key);

// The channel's pack signed again with a new expiry, as the next sequence: its shops record
// the sequence without importing the pack they have. `req.pack` is not read (the channel's own
// pack is), nor `req.channel`; `req.report_url` replaces the index's when given.
result<channel_index> refresh_channel(const publish_request& req, const secret_key& key);

// The channel's current sequence signed again at a wider share, `req.rollout` (a halted one
// resumes); refused below the share it has, since the shops that took it keep it.
result<channel_index> widen_channel(const publish_request& req, const secret_key& key);
// The channel's current sequence signed again as halted: no shop takes it any more.
result<channel_index> halt_channel(const publish_request& req, const secret_key& key);
// The pack before the current one (by history.jsonl, still in the channel) published as the
// next sequence to every shop.
result<channel_index> rollback_channel(const publish_request& req, const secret_key& key);

// A key rotation: the current pack as the next sequence, signed by `key` (the one the shops
// have) and naming `next_key` (a public key line); from then on the channel is signed by the
// next key only, which every later change is refused without.
result<channel_index> rotate_channel(const publish_request& req, const secret_key& key,
                                     const std::string& next_key);

// The channel's index as it is on disk, unchecked by signature (it is the publisher's own);
// nothing when there is none yet.
result<std::optional<channel_index>> published_index(const std::filesystem::path& channel_dir);

} // namespace qorlum::fleet
