/*
 * Holds an installation's subscription: which channel it follows, with which key, and how far it
 * has come. The state is one JSON file; subscription_text writes it and parse_subscription takes
 * it back, refusing the whole file when a field it tests is wrong. resubscribe decides what of the
 * old state goes into a new subscription. A new field therefore needs a place in the writer and
 * the parser, and in resubscribe if it is to outlive a change of subscription.
 */
#include "fleet/subscription.h"

#include "text/time_text.h"

#include "fleet/channel_index.h"
#include "fleet/file_digest.h"
#include "fleet/minisign.h"

#include "library/raw_file.h"
#include "library/staged_file.h"
#include "text/input_quote.h"

#include <nlohmann/json.hpp>
#include <sodium.h>

#include <charconv>

namespace qorlum::fleet {

namespace {

constexpr std::size_t subscription_size_max = 64 * 1024;
constexpr std::size_t text_max = 2048;

// Nothing means the field is unusable: required but missing, not a string, or over the limit. A
// missing optional field gives an empty string instead, so an optional field of the wrong type is
// still told apart from an absent one.
std::optional<std::string> text_field(const nlohmann::json& j, const char* key, bool required) {
    if (!j.contains(key)) {
        return required ? std::nullopt : std::optional<std::string>(std::string());
    }
    if (!j[key].is_string() || j[key].get<std::string>().size() > text_max) {
        return std::nullopt;
    }
    return j[key].get<std::string>();
}

} // namespace

// Brings an address to the one form that is stored: the directory with its closing slash. An
// address ending in "shops", in "shops/" or in "shops/" and the index name gives the same "shops/"
// form, and a base given again comes back unchanged.
std::optional<std::string> channel_base(std::string_view url) {
    std::string base(url);
    if (base.ends_with(std::string("/") + index_name)) {
        // Takes off the file name alone; the slash before it stays.
        base.resize(base.size() - std::string_view(index_name).size());
    }
    if (!base.ends_with('/')) {
        base += '/';
    }
    if (!valid_http_url(base)) {
        return std::nullopt;
    }
    return base;
}

std::optional<std::int64_t> parse_interval(std::string_view text) {
    const auto seconds = parse_duration(text);
    // Both ends of the range are allowed.
    if (!seconds || *seconds < interval_min || *seconds > interval_max) {
        return std::nullopt;
    }
    return seconds;
}

std::string new_player_id() {
    std::array<std::uint8_t, 16> id{};
    randombytes_buf(id.data(), id.size());
    // 16 bytes make 32 digits, and sodium_bin2hex also writes a closing zero byte, hence 33. That
    // byte is dropped again below, or the id would have a length parse_subscription refuses.
    std::string out(33, '\0');
    sodium_bin2hex(out.data(), out.size(), id.data(), id.size());
    out.pop_back();
    return out;
}

std::string subscription_text(const subscription& s) {
    nlohmann::ordered_json j;
    j["format"] = 1;
    j["url"] = s.url;
    j["public_key"] = s.public_key;
    // Fields that may be absent are left out at their default, and the parser gives a missing one
    // that same default.
    if (!s.channel.empty()) {
        j["channel"] = s.channel;
    }
    j["every"] = s.every;
    // Written only when set, and an empty path would be refused on reading.
    if (s.ca) {
        j["ca"] = *s.ca;
    }
    j["player_id"] = s.player_id;
    if (!s.name.empty()) {
        j["name"] = s.name;
    }
    j["applied_sequence"] = s.applied_sequence;
    if (!s.applied_pack.empty()) {
        j["applied_pack"] = s.applied_pack;
    }
    j["index_etag"] = s.index_etag;
    j["index_last_modified"] = s.index_last_modified;
    if (s.index_expires != 0) {
        j["index_expires"] = s.index_expires;
    }
    // The parser puts a waiting index that is present through parse_index, so having none is shown
    // by leaving the key out, not by an empty text.
    if (!s.waiting_index.empty()) {
        j["waiting_index"] = s.waiting_index;
    }
    if (s.report_url) {
        j["report_url"] = *s.report_url;
    }
    j["last_check"] = s.last_check;
    if (s.clock_offset != 0) {
        j["clock_offset"] = s.clock_offset;
    }
    j["last_result"] = s.last_result;
    j["last_error"] = s.last_error;
    j["failures"] = s.failures;
    j["refused_pack"] = s.refused_pack;
    return j.dump(2) + "\n";
}

result<subscription> parse_subscription(std::string_view text) {
    const auto j = nlohmann::json::parse(text, nullptr, false);
    if (!j.is_object() || j.value("format", 0) != 1) {
        return fleet_error{error_code::bad_channel, "not a subscription of this program's format"};
    }
    subscription s;
    const auto url = text_field(j, "url", true);
    const auto key = text_field(j, "public_key", true);
    const auto id = text_field(j, "player_id", true);
    // Accepts only an address already in the form channel_base gives; one without its closing
    // slash is refused here, not mended. This lets resubscribe compare addresses as plain strings.
    if (!url || !channel_base(*url) || *channel_base(*url) != *url) {
        return fleet_error{error_code::bad_channel,
                           "its channel address is not an http:// or https:// address"};
    }
    if (!key || error_of(parse_public_key(*key))) {
        return fleet_error{error_code::bad_channel, "its public key is not a minisign public key"};
    }
    // The form new_player_id makes; upper-case digits are refused.
    if (!id || id->size() != 32 || id->find_first_not_of("0123456789abcdef") != std::string::npos) {
        return fleet_error{error_code::bad_channel, "its player id is not 32 hex digits"};
    }
    s.url = *url;
    s.public_key = *key;
    s.player_id = *id;
    // A missing interval reads as 0 and meets the same range test.
    const auto every = j.value("every", std::int64_t{0});
    if (every < interval_min || every > interval_max) {
        return fleet_error{error_code::bad_channel, "its interval is out of range"};
    }
    s.every = every;
    if (j.contains("ca")) {
        const auto ca = text_field(j, "ca", true);
        if (!ca || ca->empty()) {
            return fleet_error{error_code::bad_channel, "its CA file is not a path"};
        }
        s.ca = *ca;
    }
    if (j.contains("report_url")) {
        const auto r = text_field(j, "report_url", true);
        if (!r || !valid_http_url(*r)) {
            return fleet_error{error_code::bad_channel,
                               "its report address is not an http:// or https:// address"};
        }
        s.report_url = *r;
    }
    // These may be missing, and are judged together further down. None of them may be dereferenced
    // before that test.
    const auto etag = text_field(j, "index_etag", false);
    const auto modified = text_field(j, "index_last_modified", false);
    // From here on `result` is this text and hides the template of the same name until the
    // function ends.
    const auto result = text_field(j, "last_result", false);
    const auto error = text_field(j, "last_error", false);
    const auto refused = text_field(j, "refused_pack", false);
    const auto applied_pack = text_field(j, "applied_pack", false);
    const auto channel = text_field(j, "channel", false);
    const auto name = text_field(j, "name", false);
    std::string waiting;
    // Parsed only as a test; what is kept is the text itself. It does not go through text_field,
    // so text_max does not apply to it.
    if (j.contains("waiting_index")) {
        if (!j["waiting_index"].is_string() ||
            error_of(parse_index(j["waiting_index"].get<std::string>()))) {
            return fleet_error{error_code::bad_channel, "its waiting index is not an index"};
        }
        waiting = j["waiting_index"].get<std::string>();
    }
    if (!etag || !modified || !result || !error || !refused || !applied_pack || !channel || !name) {
        return fleet_error{error_code::bad_channel, "a text of it is not a short string"};
    }
    // Empty stands for no pack and is let through; anything else must be a digest.
    if ((!refused->empty() && !valid_sha256(*refused)) ||
        (!applied_pack->empty() && !valid_sha256(*applied_pack))) {
        return fleet_error{error_code::bad_channel, "its refused or applied pack is not a SHA-256"};
    }
    if (!channel->empty() && !valid_channel_name(*channel)) {
        return fleet_error{error_code::bad_channel, "its channel is not a channel's name"};
    }
    s.channel = *channel;
    s.name = *name;
    s.waiting_index = waiting;
    s.applied_pack = *applied_pack;
    s.refused_pack = *refused;
    s.index_etag = *etag;
    s.index_last_modified = *modified;
    s.last_result = *result;
    s.last_error = *error;
    // The key is looked for first because [] on a const object must not be given a missing one.
    // Each of these conditionals yields a temporary copy, which the reference keeps alive.
    const auto& applied =
        j.contains("applied_sequence") ? j["applied_sequence"] : nlohmann::json(0);
    const auto& last = j.contains("last_check") ? j["last_check"] : nlohmann::json(0);
    const auto& failures = j.contains("failures") ? j["failures"] : nlohmann::json(0);
    const auto& expires = j.contains("index_expires") ? j["index_expires"] : nlohmann::json(0);
    if (!expires.is_number_integer()) {
        return fleet_error{error_code::bad_channel, "its times are not whole numbers"};
    }
    s.index_expires = expires.get<std::int64_t>();
    const auto& offset = j.contains("clock_offset") ? j["clock_offset"] : nlohmann::json(0);
    if (!offset.is_number_integer()) {
        return fleet_error{error_code::bad_channel, "its times are not whole numbers"};
    }
    s.clock_offset = offset.get<std::int64_t>();
    // The default 0 made above is a signed number, unlike a parsed 0, and would fail the first
    // test alone. The second half lets it in and still refuses -1.
    if (!applied.is_number_unsigned() && !(applied.is_number_integer() && applied == 0)) {
        return fleet_error{error_code::bad_channel, "its applied sequence is not a whole number"};
    }
    // The type is tested before get<int>(), which would throw on a string.
    if (!last.is_number_integer() || !failures.is_number_integer() || failures.get<int>() < 0) {
        return fleet_error{error_code::bad_channel, "its times are not whole numbers"};
    }
    s.applied_sequence = applied.get<std::uint64_t>();
    s.last_check = last.get<std::int64_t>();
    // A stored count of 5000 reads as 1000, and is saved as 1000 the next time.
    s.failures = std::min(failures.get<int>(), 1000);
    return s;
}

// `was` is the state on disk and `now` the subscription just asked for, taken by value, filled in
// and returned. The player id is kept even on a reset, so the shop goes on reporting under the
// same file name.
result<subscription> resubscribe(const subscription& was, subscription now, bool reset) {
    now.player_id = was.player_id;
    if (now.name.empty()) {
        now.name = was.name; // the shop keeps its label unless given another
    }
    // Past the id and the label a reset carries nothing over.
    if (reset) {
        return now;
    }
    // Must come before the names are compared, or a subscription that names no channel would look
    // like a change of channel.
    if (now.channel.empty()) {
        now.channel = was.channel; // the same key's channel, as the checks found it
    }
    // An old state without a channel name conflicts with no name. "north" followed by "south" is
    // another channel; nothing followed by "south" is not.
    const bool other_name = !was.channel.empty() && was.channel != now.channel;
    if (was.public_key != now.public_key || other_name) {
        if (was.applied_sequence == 0) {
            return now; // nothing was taken from the other channel: nothing to lose
        }
        // The sequence counts one channel's publications and means nothing in another's, so it is
        // neither carried over nor silently dropped. Once something is applied, only a reset gets
        // past this point.
        return fleet_error{error_code::other_channel,
                           "it has applied sequence " + std::to_string(was.applied_sequence) +
                               (other_name ? " of the channel " + quoted_input(was.channel)
                                           : std::string(" of a channel signed by another key"))};
    }
    // Progress on the same channel goes on from where it was. Fields not named here, such as the
    // waiting index and the failures, stay as the caller set them in `now`.
    now.applied_sequence = was.applied_sequence;
    now.applied_pack = was.applied_pack;
    now.report_url = was.report_url;
    now.refused_pack = was.refused_pack;
    // The validators belong to the answer of one address. Sent to another, they could bring "not
    // modified" for an index that was never fetched from there.
    if (was.url == now.url) {
        now.index_etag = was.index_etag;
        now.index_last_modified = was.index_last_modified;
        now.index_expires = was.index_expires;
    }
    return now;
}

result<std::optional<subscription>> load_subscription(const std::filesystem::path& dir) {
    const auto path = dir / subscription_name;
    auto text = read_if_present(path, subscription_size_max);
    if (auto* e = error_of(text)) {
        return *e;
    }
    // No file is not an error: the caller gets an empty optional, which means not subscribed. A
    // file that is there but wrong is an error.
    if (!std::get<std::optional<std::string>>(text)) {
        return std::optional<subscription>();
    }
    auto s = parse_subscription(*std::get<std::optional<std::string>>(text));
    if (auto* e = error_of(s)) {
        return fleet_error{e->code, path.string() + ": " + e->what + "; subscribe again"};
    }
    return std::optional<subscription>(std::get<subscription>(s));
}

bool save_subscription(const std::filesystem::path& dir, const subscription& s) {
    // A named string, because the bytes handed over below are only a view into it. The temporary
    // name lies in the same directory as the target, as a rename cannot cross file systems.
    const std::string text = subscription_text(s);
    return replace_file(dir / subscription_name, per_process_name(dir / "subscription.tmp"),
                        {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

bool remove_subscription(const std::filesystem::path& dir) {
    std::error_code ec;
    // Removing a file that is not there sets no error, so a second call succeeds too. The
    // directory is synced only after a removal without error, and a failed sync also gives false.
    std::filesystem::remove(dir / subscription_name, ec);
    return !ec && sync_directory(dir);
}

} // namespace qorlum::fleet
