/*
 * Converts a play to its JSON line and back. Writing always succeeds in giving one line; reading
 * checks type and range of each required field first and fills the record only when all of them
 * pass. The kind and end names are shared by both directions, so a changed name makes older lines
 * unreadable.
 */
#include "asrun/play_record.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace qorlum {

namespace {

using nlohmann::json;

// Both tables follow the order of their enums, because the value is the index: "silence" at 2 is
// play_kind::silence. A new enumerator needs its name at the same place.
constexpr std::array kind_names{"message", "music", "silence"};
constexpr std::array end_names{"whole", "stop", "output lost", "import", "forced change"};

template <typename E, std::size_t N>
std::optional<E> named(const std::array<const char*, N>& names, const json& v) {
    if (!v.is_string()) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < N; ++i) {
        if (v.get<std::string>() == names[i]) {
            return static_cast<E>(i);
        }
    }
    return std::nullopt;
}

std::optional<std::int64_t> whole_number(const json& v, std::int64_t lo, std::int64_t hi) {
    // A number written with a fraction, such as 3.0, is refused as well as a string or null.
    if (!v.is_number_integer()) {
        return std::nullopt;
    }
    const auto n = v.get<std::int64_t>();
    return n >= lo && n <= hi ? std::optional(n) : std::nullopt;
}

} // namespace

const char* play_kind_name(play_kind k) {
    return kind_names[static_cast<std::size_t>(k)];
}

const char* play_end_name(play_end e) {
    return end_names[static_cast<std::size_t>(e)];
}

std::string local_iso(std::int64_t t) {
    const auto at = static_cast<std::time_t>(t);
    std::tm tm{};
    if (::localtime_r(&at, &tm) == nullptr) {
        return {};
    }
    // The sign is printed apart and the minutes are taken from the absolute value. An offset of
    // -12600 seconds is 210 minutes and gives "-03:30".
    const long offset = tm.tm_gmtoff;
    const long minutes = std::labs(offset) / 60;
    std::array<char, 40> text{};
    std::snprintf(text.data(), text.size(), "%04d-%02d-%02dT%02d:%02d:%02d%c%02ld:%02ld",
                  tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                  offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
    return text.data();
}

std::string play_line(const play_record& r) {
    json j;
    j["start"] = r.start;
    j["start_local"] = local_iso(r.start);
    j["end"] = r.end;
    j["end_local"] = local_iso(r.end);
    j["kind"] = play_kind_name(r.kind);
    j["id"] = r.id;
    j["name"] = r.name.empty() ? json() : json(r.name);
    j["slot"] = r.slot;
    // A line carries either the sequence or the pack's note, never both; a note held beside a
    // sequence is not written.
    if (r.sequence) {
        j["sequence"] = *r.sequence;
    } else {
        j["pack_note"] = r.pack_note;
    }
    j["ended"] = play_end_name(r.ended);
    // Rounded to tenths, so 12.34 is stored as 12.3 and a record read back may differ from the one
    // written.
    j["heard_seconds"] = std::round(r.heard_seconds * 10) / 10;
    // Bytes that are not valid UTF-8 are replaced; the default handler would throw. Without
    // indentation the object has no line breaks, and those inside strings are escaped.
    return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::optional<play_record> read_play_line(std::string_view line) {
    // Parsing without exceptions gives a discarded value for a torn line, which is not an object
    // and is refused below.
    const json j = json::parse(line, nullptr, false);
    if (!j.is_object()) {
        return std::nullopt;
    }
    constexpr std::int64_t latest = std::int64_t{1} << 40;
    // A missing key becomes null, which the checks refuse like a wrong type.
    const auto start = whole_number(j.value("start", json()), 0, latest);
    const auto end = whole_number(j.value("end", json()), 0, latest);
    const auto id = whole_number(j.value("id", json()), 0, 0xFFFFFFFF);
    const auto slot = whole_number(j.value("slot", json()), -1, 0x7FFF);
    const auto kind = named<play_kind>(kind_names, j.value("kind", json()));
    const auto ended = named<play_end>(end_names, j.value("ended", json()));
    const json heard = j.value("heard_seconds", json());
    if (!start || !end || *end < *start || !id || !slot || !kind || !ended || !heard.is_number() ||
        heard.get<double>() < 0) {
        return std::nullopt;
    }
    play_record r;
    r.start = *start;
    r.end = *end;
    r.kind = *kind;
    r.id = static_cast<std::uint32_t>(*id);
    r.slot = static_cast<std::int16_t>(*slot);
    r.ended = *ended;
    r.heard_seconds = heard.get<double>();
    const json name = j.value("name", json());
    r.name = name.is_string() ? name.get<std::string>() : std::string();
    // Optional: when it is absent or out of range the record is still accepted, without a
    // sequence.
    if (const auto seq = whole_number(j.value("sequence", json()), 0, latest)) {
        r.sequence = static_cast<std::uint64_t>(*seq);
    }
    const json note = j.value("pack_note", json());
    r.pack_note = note.is_string() ? note.get<std::string>() : std::string();
    return r;
}

} // namespace qorlum
