/*
 * Builds JSON objects from records and state blocks, and converts text between Latin-1 and UTF-8.
 * The overloads for the two record types first call put_schedule for the fields they share, then
 * add their own. Character fields go through text, because dumping a string that is not valid
 * UTF-8 makes the JSON library throw.
 */
#include "json_records.h"

namespace qorlum::tool {

namespace {

// Takes the shared base of both records and fills j in place; the first key turns the null value
// into an object.
void put_schedule(nlohmann::json& j, const schedule_block& s) {
    j["id"] = s.id;
    j["length"] = s.length;
    j["commence"] = s.commence;
    j["expiry"] = s.expiry;
    j["from_minute"] = s.from_minute;
    j["to_minute"] = s.to_minute;
    j["from_day"] = s.from_day;
    j["to_day"] = s.to_day;
    j["weekdays"] = s.weekdays;
    j["override"] = s.override;
    j["slot"] = s.slot;
}

template <std::size_t N> std::string text(const std::array<char, N>& field) {
    return latin1_to_utf8(text_of(field));
}

// One number from 0 to 255 for each byte, zeros included, so the array keeps the field's full
// length.
template <std::size_t N> nlohmann::json byte_array(const std::array<std::uint8_t, N>& a) {
    return nlohmann::json(std::vector<int>(a.begin(), a.end()));
}

} // namespace

std::string latin1_to_utf8(const std::string& in) {
    std::string out;
    // Enough for pure ASCII; each byte above 0x7F needs two, and the string then grows by itself.
    out.reserve(in.size());
    for (unsigned char c : in) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else {
            // The top two bits go into the lead byte and the low six into the next: 0xE9 gives
            // 0xC3, then 0xA9.
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

std::optional<std::string> utf8_to_latin1(const std::string& in) {
    std::string out;
    for (std::size_t i = 0; i < in.size(); ++i) {
        // Only the leads 0xC2 and 0xC3 encode U+0080 to U+00FF. 0xC0 and 0xC1 would be overlong
        // forms of ASCII, and higher leads stand for characters past U+00FF.
        const auto c = static_cast<unsigned char>(in[i]);
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if ((c == 0xC2 || c == 0xC3) && i + 1 < in.size() &&
                   (static_cast<unsigned char>(in[i + 1]) & 0xC0) == 0x80) {
            // The reverse of the split above: 0xC3 0xA9 gives (3 << 6) | 0x29 = 0xE9.
            out.push_back(static_cast<char>(((c & 0x03) << 6) |
                                            (static_cast<unsigned char>(in[i + 1]) & 0x3F)));
            ++i;
        } else {
            // One bad character drops the whole text, so a caller never gets a shortened one.
            return std::nullopt;
        }
    }
    return out;
}

nlohmann::json to_json(const mes_blk& r) {
    nlohmann::json j;
    put_schedule(j, r);
    j["name"] = text(r.name);
    j["music_link"] = r.music_link;
    j["importance"] = r.importance;
    j["wait_count"] = r.wait_count;
    return j;
}

nlohmann::json to_json(const mus_blk& r) {
    nlohmann::json j;
    put_schedule(j, r);
    j["repeat_count"] = r.repeat_count;
    j["level_index"] = r.level_index;
    j["duck_index"] = r.duck_index;
    j["play_length"] = r.play_length;
    j["loop_start"] = r.loop_start;
    return j;
}

nlohmann::json to_json(const settings_block& b) {
    // A braced list of pairs that each begin with a string becomes an object, not an array.
    return {{"on_hold_level", b.on_hold_level},
            {"output_device", b.output_device},
            {"record_input_device", b.record_input_device},
            {"record_output_device", b.record_output_device}};
}

nlohmann::json to_json(const pack_info_block& b) {
    return {{"messages_by", text(b.messages_by)},
            {"contact", text(b.contact)},
            {"user", text(b.user)},
            {"note", text(b.note)},
            {"reserved",
             {byte_array(b.reserved0), byte_array(b.reserved68), byte_array(b.reserved172)}}};
}

nlohmann::json to_json(const reminder_block& b) {
    return {{"reminder_due", b.reminder_due},
            {"reminder_interval", b.reminder_interval},
            {"reminder_text", text(b.reminder_text)}};
}

nlohmann::json to_json(const load_source_block& b) {
    return {{"source_kind", b.source_kind},
            {"source_drive", b.source_drive},
            {"source_directory", text(b.source_directory)}};
}

} // namespace qorlum::tool
