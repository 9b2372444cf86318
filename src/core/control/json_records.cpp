/*
 * Turns stored blocks into JSON objects, one to_json overload per block type. Message and music
 * records go through put_schedule for the fields they share, then add their own. Numbers are
 * passed on as stored; edit_handler adds the readable dates and times itself.
 */
#include "control/json_records.h"

namespace qorlum {

namespace {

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

// The conversion must come before serialising: nlohmann's dump() throws by default on invalid
// UTF-8, and a lone Latin-1 byte such as 0xE9 is invalid until it becomes 0xC3 0xA9.
template <std::size_t N> std::string text(const std::array<char, N>& field) {
    return latin1_to_utf8(text_of(field));
}

// Bytes {0, 255} come out as the numbers [0,255], zeros included.
template <std::size_t N> nlohmann::json byte_array(const std::array<std::uint8_t, N>& a) {
    return nlohmann::json(std::vector<int>(a.begin(), a.end()));
}

} // namespace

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
    return {{"on_hold_level", b.on_hold_level},
            {"output_device", b.output_device},
            {"record_input_device", b.record_input_device},
            {"record_output_device", b.record_output_device}};
}

// The braces under "reserved" make an array of three arrays: nlohmann builds an object only when
// every element is a pair whose first item is a string.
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

} // namespace qorlum
