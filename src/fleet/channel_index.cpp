/*
 * Turns a channel index into JSON text and back, and decides whether a staged rollout includes a
 * given shop. Reading is strict and goes from cheap tests to dear ones: size, nesting, syntax,
 * format, field names, then the values, and the first broken rule is returned as the error. The
 * small validators serve the parser and other code that takes names, hashes or addresses.
 * Signatures are not looked at here, and `index_text` writes what it is given without checking it.
 */
#include "fleet/channel_index.h"

#include "digest/sha256.h"
#include "fleet/minisign.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <set>

namespace qorlum::fleet {

namespace {

constexpr std::size_t pack_name_max = 128;
// Times up to the year 36812: no real one is later, and the sum with an interval cannot
// overflow.
constexpr std::int64_t time_max = std::int64_t{1} << 40;
// Sequences stay exact in every JSON reader (2^53).
constexpr std::uint64_t sequence_max = std::uint64_t{1} << 53;

// The index is one flat object: anything nested deeper than its top level is refused before
// it is parsed, so no hostile nesting costs more than a scan.
bool flat(std::string_view text) {
    // Brackets inside strings do not count: {"a":"["} passes, while {"a":[1]} reaches depth 2 and
    // is refused.
    int depth = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            // The character after a backslash is skipped, so an escaped quote does not end the
            // string.
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                in_string = false;
            }
        } else if (c == '"') {
            in_string = true;
        } else if (c == '{' || c == '[') {
            if (++depth > 1) {
                return false;
            }
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
    return true;
}

// Nothing is converted: 5 is taken, but -5, 5.0 and "5" are refused. Both bounds are included.
std::optional<std::uint64_t> whole(const nlohmann::json& v, std::uint64_t lo, std::uint64_t hi) {
    if (!v.is_number_unsigned()) {
        return std::nullopt;
    }
    const auto n = v.get<std::uint64_t>();
    if (n < lo || n > hi) {
        return std::nullopt;
    }
    return n;
}

fleet_error bad(const std::string& field, const std::string& rule) {
    return fleet_error{error_code::bad_channel, "channel.json: \"" + field + "\" " + rule};
}

} // namespace

// The name becomes part of a path, so it must not lead out of its directory: the character list
// leaves out slashes, and a leading dot or ".." is refused. "spring-1.2.qor" passes, "a..b" and
// ".hidden" do not. The ranges are spelled out because `isalnum` depends on the locale.
bool valid_pack_name(std::string_view name) {
    if (name.empty() || name.size() > pack_name_max || name.front() == '.' ||
        name.find("..") != std::string_view::npos) {
        return false;
    }
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '.' || c == '-' || c == '_';
    });
}

// The same player and sequence give the same answer each time, so raising the share for a sequence
// keeps the shops already in and adds others. The sequence is part of the hashed text, so the
// shops that come first differ from one sequence to the next. A halt wins over any share, even
// 100.
bool in_rollout(const channel_index& index, const std::string& player_id) {
    if (index.halted) {
        return false;
    }
    if (index.rollout >= 100) {
        return true;
    }
    const std::string key = player_id + ":" + std::to_string(index.sequence);
    const auto sum =
        sha256_of_bytes({reinterpret_cast<const std::uint8_t*>(key.data()), key.size()});
    std::uint64_t h = 0;
    // The first eight bytes are joined high byte first, which gives the same number on every
    // machine. Its remainder by 100 is 0 to 99: with a rollout of 30, a remainder of 29 is in and
    // 30 is out.
    for (int i = 0; i < 8; ++i) {
        h = (h << 8) | sum[static_cast<std::size_t>(i)];
    }
    return h % 100 < static_cast<std::uint64_t>(index.rollout);
}

bool valid_channel_name(std::string_view name) {
    return name.size() <= channel_name_max && valid_pack_name(name);
}

// Upper case is refused, so a hash has one spelling and can be compared as plain text.
bool valid_sha256(std::string_view hex) {
    return hex.size() == 64 && std::all_of(hex.begin(), hex.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

bool valid_http_url(std::string_view url) {
    if (url.size() > report_url_max) {
        return false;
    }
    std::string_view rest;
    if (url.starts_with("https://")) {
        rest = url.substr(8);
    } else if (url.starts_with("http://")) {
        rest = url.substr(7);
    } else {
        return false;
    }
    // A host, and only printable characters without spaces: nothing that could end a header
    // line or be taken for another argument.
    return !rest.empty() && rest.front() != '/' &&
           std::all_of(url.begin(), url.end(), [](char c) { return c > 0x20 && c < 0x7f; });
}

// `ordered_json` keeps the fields in the order they are set, so the same index gives the same
// bytes. That matters for a text that is signed: a changed order would no longer match its
// signature.
std::string index_text(const channel_index& index) {
    nlohmann::ordered_json j;
    j["format"] = index.format;
    if (index.format >= 2) {
        j["channel"] = index.channel;
    }
    j["sequence"] = index.sequence;
    j["pack"] = index.pack;
    j["size"] = index.size;
    j["sha256"] = index.sha256;
    j["go_live"] = index.go_live;
    j["published"] = index.published;
    if (index.format >= 2) {
        j["expires"] = index.expires;
    }
    // This field and the next two are written whatever the format, but `parse_index` takes them
    // from format 2 on only, so an index that uses them must have that format set.
    if (index.rollout != 100) {
        j["rollout"] = index.rollout;
    }
    if (index.halted) {
        j["halted"] = true;
    }
    if (!index.next_key.empty()) {
        j["next_key"] = index.next_key;
    }
    if (index.report_url) {
        j["report_url"] = *index.report_url;
    }
    return j.dump(2) + "\n";
}

result<channel_index> parse_index(std::string_view text) {
    if (text.size() > index_size_max) {
        return fleet_error{error_code::bad_channel,
                           "channel.json is larger than an index can be (" +
                               std::to_string(text.size()) + " bytes)"};
    }
    if (!flat(text)) {
        return fleet_error{error_code::bad_channel, "channel.json is not a flat object"};
    }
    // Parsed without exceptions: broken JSON gives a discarded value, and the object test below
    // refuses it together with arrays and bare values.
    const auto j = nlohmann::json::parse(text, nullptr, false);
    if (!j.is_object()) {
        return fleet_error{error_code::bad_channel, "channel.json is not a JSON object"};
    }
    channel_index out;
    // The format is read first because it decides which fields are allowed. A newer one is refused
    // with its own message below, before its new fields could be reported as unknown.
    const auto format = j.contains("format") ? whole(j["format"], 1, 1000) : std::nullopt;
    if (!format) {
        return bad("format", "must be a format number");
    }
    if (*format > static_cast<std::uint64_t>(channel_format)) {
        return fleet_error{error_code::bad_channel,
                           "channel.json is of format " + std::to_string(*format) +
                               ", newer than this program reads; update it"};
    }
    out.format = static_cast<int>(*format);
    static const std::set<std::string> known = {"format", "sequence", "pack",      "size",
                                                "sha256", "go_live",  "published", "report_url"};
    static const std::set<std::string> bound = {"channel", "expires", "rollout", "halted",
                                                "next_key"}; // format 2 on
    // An unknown field is an error, so a misspelled "halted" cannot pass unnoticed. An "expires"
    // in a format 1 index is refused as well.
    for (const auto& [key, value] : j.items()) {
        if (!known.contains(key) && !(out.format >= 2 && bound.contains(key))) {
            return bad(key,
                       "is no field of a channel index of format " + std::to_string(out.format));
        }
    }
    // Must come before the reads below: `operator[]` on a const nlohmann object is undefined for a
    // missing key.
    for (const char* field : {"sequence", "pack", "size", "sha256", "go_live", "published"}) {
        if (!j.contains(field)) {
            return bad(field, "is missing");
        }
    }
    // A format 1 index skips this block and keeps `channel_index`'s own defaults for these fields.
    if (out.format >= 2) {
        if (!j.contains("channel") || !j["channel"].is_string() ||
            !valid_channel_name(j["channel"].get<std::string>())) {
            return bad("channel", "must be a name of letters, digits, '.', '-' and '_'");
        }
        const auto expires =
            j.contains("expires") ? whole(j["expires"], 1, time_max) : std::nullopt;
        if (!expires) {
            return bad("expires", "must be a time in seconds since 1970");
        }
        out.channel = j["channel"].get<std::string>();
        // The cast loses nothing, as `whole` has kept the value at or below 2^40.
        out.expires = static_cast<std::int64_t>(*expires);
        if (j.contains("rollout")) {
            const auto share = whole(j["rollout"], 1, 100);
            if (!share) {
                return bad("rollout", "must be a whole percentage from 1 to 100");
            }
            out.rollout = static_cast<int>(*share);
        }
        if (j.contains("halted")) {
            if (!j["halted"].is_boolean()) {
                return bad("halted", "must be true or false");
            }
            out.halted = j["halted"].get<bool>();
        }
        if (j.contains("next_key")) {
            // The key is parsed only to check it; what is kept is its text. The type test comes
            // first because `get` throws on a value that is no string.
            if (!j["next_key"].is_string() ||
                error_of(parse_public_key(j["next_key"].get<std::string>()))) {
                return bad("next_key", "must be a minisign public key line");
            }
            out.next_key = j["next_key"].get<std::string>();
        }
    }
    const auto sequence = whole(j["sequence"], 1, sequence_max);
    const auto size = whole(j["size"], 1, pack_size_max);
    // Zero is allowed for both times, unlike "expires", which starts at 1.
    const auto go_live = whole(j["go_live"], 0, time_max);
    const auto published = whole(j["published"], 0, time_max);
    if (!sequence) {
        return bad("sequence", "must be a whole number from 1 to 2^53");
    }
    if (!size) {
        return bad("size", "must be a whole number of bytes from 1 to 2^40");
    }
    if (!go_live || !published) {
        // One message serves both times: if `go_live` holds a value, "published" is the one at
        // fault.
        return bad(go_live ? "published" : "go_live", "must be a time in seconds since 1970");
    }
    if (!j["pack"].is_string() || !valid_pack_name(j["pack"].get<std::string>())) {
        return bad("pack", "must be a file name of letters, digits, '.', '-' and '_'");
    }
    if (!j["sha256"].is_string() || !valid_sha256(j["sha256"].get<std::string>())) {
        return bad("sha256", "must be 64 lower-case hex digits");
    }
    if (j.contains("report_url")) {
        if (!j["report_url"].is_string() || !valid_http_url(j["report_url"].get<std::string>())) {
            return bad("report_url", "must be an http:// or https:// address");
        }
        out.report_url = j["report_url"].get<std::string>();
    }
    out.sequence = *sequence;
    out.size = *size;
    out.go_live = static_cast<std::int64_t>(*go_live);
    out.published = static_cast<std::int64_t>(*published);
    out.pack = j["pack"].get<std::string>();
    out.sha256 = j["sha256"].get<std::string>();
    return out;
}

} // namespace qorlum::fleet
