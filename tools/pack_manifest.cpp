/*
 * Turns a JSON manifest into the tables of a pack and the list of sounds they use. read_manifest
 * parses the file and hands the root to a manifest_reader, which walks the lists, loads the audio
 * each entry names and stores equal sounds once. Errors travel as exceptions inside the reader and
 * become a manifest_error at the outer function, which puts the reader's where_ in front; where_
 * must therefore be set before anything in an entry can throw.
 */
#include "pack_manifest.h"

#include "audio_input.h"
#include "manifest_values.h"

#include "library/blklist.h"

#include <fstream>
#include <map>
#include <set>

namespace qorlum::tool {

namespace {

using nlohmann::json;

// A failure inside one entry of the manifest; `detail` gets the entry's name in front.
struct entry_failure {
    // Needed where the code is not bad_manifest: a field_error is reported under that code, while
    // this one brings its own.
    tool_error code;
    std::string detail;
};

// Reads one manifest. The index, the sounds and the audio paths build up across all its lists, so
// a sound used by both a message and background music is still stored once; read moves the results
// out at its end.
class manifest_reader {
public:
    explicit manifest_reader(std::filesystem::path base) : base_(std::move(base)) {}

    pack_contents read(const json& root);
    const std::string& where() const { return where_; }

private:
    void check_keys(const json& obj, const std::set<std::string>& allowed) const;
    void read_schedule(const json& e, schedule_block& s) const;
    std::vector<std::int8_t> read_audio(const json& e);
    std::uint32_t add_sound(const json& e, std::vector<std::int8_t> samples);
    mes_blk read_message(const json& e, std::size_t linked_count);
    mus_blk read_music(const json& e);
    template <class T, class Fn>
    std::vector<T> read_list(const json& root, const char* key, std::int8_t capacity, Fn fn);

    std::filesystem::path base_;
    std::string where_; // the entry being read, for error lines
    // From (id, length in samples) to the position in sounds_. Sounds are only appended, so a
    // stored position stays right.
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::size_t> sound_index_;
    std::vector<pack_sound> sounds_;
    std::vector<std::filesystem::path> audio_files_;
};

const std::set<std::string> schedule_keys{"id",        "commence", "expiry",   "from_minute",
                                          "to_minute", "weekdays", "from_day", "to_day"};

std::set<std::string> with(std::set<std::string> keys, std::initializer_list<const char*> more) {
    keys.insert(more.begin(), more.end());
    return keys;
}

// Refuses unknown fields so that a misspelt optional one is reported instead of quietly leaving
// its default in place. It also proves that the value is an object before the readers look fields
// up in it.
void manifest_reader::check_keys(const json& obj, const std::set<std::string>& allowed) const {
    if (!obj.is_object()) {
        throw field_error("expected an object");
    }
    for (const auto& [key, value] : obj.items()) {
        if (!allowed.count(key)) {
            throw field_error("unknown field \"" + key + "\"");
        }
    }
}

// A field that is absent leaves what the block was constructed with. Each lookup is guarded by
// contains because operator[] on a const json object must not be given a missing key.
void manifest_reader::read_schedule(const json& e, schedule_block& s) const {
    if (e.contains("commence")) {
        s.commence = time_value(e["commence"], "commence");
    }
    if (e.contains("expiry")) {
        s.expiry = time_value(e["expiry"], "expiry");
    }
    if (e.contains("from_minute")) {
        s.from_minute = minute_value(e["from_minute"], "from_minute");
    }
    if (e.contains("to_minute")) {
        s.to_minute = minute_value(e["to_minute"], "to_minute");
    }
    if (e.contains("weekdays")) {
        s.weekdays = weekdays_value(e["weekdays"], "weekdays");
    }
    if (e.contains("from_day")) {
        s.from_day = day_value(e["from_day"], "from_day");
    }
    if (e.contains("to_day")) {
        s.to_day = day_value(e["to_day"], "to_day");
    }
}

std::vector<std::int8_t> manifest_reader::read_audio(const json& e) {
    if (!e.contains("audio")) {
        throw field_error("audio: missing");
    }
    const json& a = e["audio"];
    if (!a.is_string() || a.get_ref<const std::string&>().empty()) {
        throw field_error("audio: expected a file name");
    }
    // A relative name is taken from the manifest's directory; an absolute one replaces base_
    // altogether, as the path operator does.
    const std::filesystem::path path = base_ / a.get<std::string>();
    std::error_code ec;
    // With ec passed, a failed status query gives false instead of throwing, so a missing file, a
    // directory and a query error all end as unreadable_file.
    if (!std::filesystem::is_regular_file(path, ec)) {
        throw entry_failure{tool_error::unreadable_file, path.string()};
    }
    // Noted once per use, so a file named by two entries is listed twice even when its sound is
    // stored once.
    audio_files_.push_back(path);
    auto loaded = load_audio(path);
    if (auto* err = std::get_if<audio_error>(&loaded)) {
        throw entry_failure{tool_error::bad_audio, path.string() + ": " + err->what};
    }
    return std::get<std::vector<std::int8_t>>(std::move(loaded));
}

// The sound's id (given, or the hash of its samples); each identity is stored once.
std::uint32_t manifest_reader::add_sound(const json& e, std::vector<std::int8_t> samples) {
    const std::uint32_t id =
        e.contains("id") ? static_cast<std::uint32_t>(integer_value(e["id"], "id", 0, UINT32_MAX))
                         : audio_hash(samples);
    const auto key = std::make_pair(id, static_cast<std::uint32_t>(samples.size()));
    // The same id and length must mean the same samples. Two entries with equal audio and no id
    // get the same hash and share one sound, while equal ids with different lengths are kept as
    // two sounds. The full comparison catches a given id, or a hash, that falls on other audio of
    // equal length.
    if (auto it = sound_index_.find(key); it != sound_index_.end()) {
        if (sounds_[it->second].samples != samples) {
            throw field_error("id: " + std::to_string(id) +
                              " already names other audio of the same length");
        }
        return id;
    }
    // The size before the push is the position the new sound is about to take.
    sound_index_[key] = sounds_.size();
    sounds_.push_back({id, std::move(samples)});
    return id;
}

mes_blk manifest_reader::read_message(const json& e, std::size_t linked_count) {
    if (e.is_object() && e.contains("name") && e["name"].is_string()) {
        // Added before the field check, so that an error there already names the message, as in
        // messages[2] "Door".
        where_ += " \"" + e["name"].get<std::string>() + "\"";
    }
    check_keys(e, with(schedule_keys, {"name", "audio", "music_link", "importance"}));
    mes_blk m;
    if (!e.contains("name")) {
        throw field_error("name: missing");
    }
    m.set_name(text_value(e["name"], "name", name_field_size - 1));
    read_schedule(e, m);
    if (e.contains("music_link")) {
        const json& link = e["music_link"];
        if (link == "keep") {
            m.music_link = -1;
        } else if (link == "none") {
            m.music_link = -2;
        } else {
            const auto v = integer_value(link, "music_link", -128, 127);
            // A link of 0 or more is a position in linked_music: with three entries, 2 is accepted
            // and 3 is refused. Negative numbers pass unchecked, so -1 and -2 can also be written
            // as numbers in place of "keep" and "none".
            if (v >= 0 && static_cast<std::size_t>(v) >= linked_count) {
                throw field_error("music_link: no linked music entry " + std::to_string(v));
            }
            m.music_link = static_cast<std::int8_t>(v);
        }
    }
    m.importance = static_cast<std::uint8_t>(
        e.contains("importance") ? integer_value(e["importance"], "importance", 0, 255) : 72);
    m.wait_count = 1;
    std::vector<std::int8_t> samples = read_audio(e);
    // Taken before the samples are moved into add_sound.
    m.length = static_cast<std::uint32_t>(samples.size());
    m.id = add_sound(e, std::move(samples));
    return m;
}

mus_blk manifest_reader::read_music(const json& e) {
    if (e.is_object() && e.contains("audio") && e["audio"].is_string()) {
        where_ += " (" + e["audio"].get<std::string>() + ")";
    }
    check_keys(e, with(schedule_keys, {"audio", "repeat_count", "level_index", "duck_index",
                                       "play_length", "loop_start", "loop_end"}));
    mus_blk m;
    read_schedule(e, m);
    m.repeat_count = static_cast<std::uint8_t>(
        e.contains("repeat_count") ? integer_value(e["repeat_count"], "repeat_count", 0, 255) : 1);
    m.level_index = static_cast<std::int8_t>(
        e.contains("level_index") ? integer_value(e["level_index"], "level_index", -128, 127) : 0);
    m.duck_index = static_cast<std::int8_t>(
        e.contains("duck_index") ? integer_value(e["duck_index"], "duck_index", -128, 127) : -12);
    // Loaded before the loop fields are looked at, since their limits depend on how many samples
    // there are.
    std::vector<std::int8_t> samples = read_audio(e);
    // The stored sound ends at the loop end: playback never goes past it.
    const auto loop_end = e.contains("loop_end") ? length_value(e["loop_end"], "loop_end")
                                                 : static_cast<std::int64_t>(samples.size());
    if (loop_end < 1 || loop_end > static_cast<std::int64_t>(samples.size())) {
        throw field_error("loop_end: must be 1 to " + std::to_string(samples.size()) +
                          " samples (the length of the audio)");
    }
    // The cut comes before add_sound, so the id is the hash of the shortened sound. Audio of 1000
    // samples with loop_end 800 is stored as 800 samples with length 800, and loop_start may be at
    // most 799. The same file with another loop_end becomes a separate sound.
    samples.resize(static_cast<std::size_t>(loop_end));
    m.loop_start = static_cast<std::int32_t>(
        e.contains("loop_start") ? length_value(e["loop_start"], "loop_start") : 0);
    if (m.loop_start >= loop_end) {
        throw field_error("loop_start: must lie before loop_end");
    }
    m.play_length = static_cast<std::int32_t>(
        e.contains("play_length") ? length_value(e["play_length"], "play_length") : 0);
    m.length = static_cast<std::uint32_t>(loop_end);
    m.id = add_sound(e, std::move(samples));
    return m;
}

// Reads the list under the key, calling fn on each entry in order, so positions in the result
// match those in the manifest; music_link relies on that. An absent key gives an empty list.
template <class T, class Fn>
std::vector<T> manifest_reader::read_list(const json& root, const char* key, std::int8_t capacity,
                                          Fn fn) {
    std::vector<T> out;
    if (!root.contains(key)) {
        return out;
    }
    const json& list = root[key];
    where_ = key;
    if (!list.is_array()) {
        throw field_error("expected a list");
    }
    // Checked before any entry is read, so an overlong list fails without loading its audio. A
    // list of exactly the capacity is accepted.
    if (list.size() > static_cast<std::size_t>(capacity)) {
        throw entry_failure{tool_error::too_many_entries, std::to_string(list.size()) +
                                                              " entries, the table holds " +
                                                              std::to_string(capacity)};
    }
    for (std::size_t i = 0; i < list.size(); ++i) {
        // Assigned afresh for each entry, which also drops the name or file that the previous
        // entry's reader appended.
        where_ = std::string(key) + "[" + std::to_string(i) + "]";
        out.push_back(fn(list[i]));
    }
    return out;
}

pack_contents manifest_reader::read(const json& root) {
    where_ = "manifest";
    check_keys(root, {"pack_info", "reminder", "messages", "linked_music", "background_music"});
    pack_contents c;
    const bool has_message_part = root.contains("messages") || root.contains("linked_music") ||
                                  root.contains("pack_info") || root.contains("reminder");
    // Any one of the four keys creates the whole message part; a manifest with only pack_info gets
    // one with empty lists.
    if (has_message_part) {
        message_part part;
        // Linked music has to be read before the messages, whose music_link is checked against its
        // size.
        part.linked_music = read_list<mus_blk>(root, "linked_music", linked_music_capacity,
                                               [&](const json& e) { return read_music(e); });
        part.messages = read_list<mes_blk>(root, "messages", message_capacity, [&](const json& e) {
            return read_message(e, part.linked_music.size());
        });
        if (root.contains("pack_info")) {
            where_ = "pack_info";
            const json& info = root["pack_info"];
            check_keys(info, {"messages_by", "contact", "user", "note"});
            // Copies one text if it is present and leaves the field alone otherwise; max is the
            // longest text that text_value is asked to accept.
            auto put = [&](const char* field, auto& into, std::size_t max) {
                if (info.contains(field)) {
                    set_text(into, text_value(info[field], field, max));
                }
            };
            put("messages_by", part.pack_info.messages_by, 31);
            put("contact", part.pack_info.contact, 31);
            put("user", part.pack_info.user, 31);
            put("note", part.pack_info.note, 63);
        }
        if (root.contains("reminder")) {
            where_ = "reminder";
            const json& r = root["reminder"];
            check_keys(r, {"reminder_due", "reminder_interval", "reminder_text"});
            if (r.contains("reminder_due")) {
                part.reminder.reminder_due = time_value(r["reminder_due"], "reminder_due");
            }
            if (r.contains("reminder_interval")) {
                part.reminder.reminder_interval = static_cast<std::int32_t>(integer_value(
                    r["reminder_interval"], "reminder_interval", INT32_MIN, INT32_MAX));
            }
            if (r.contains("reminder_text")) {
                set_text(part.reminder.reminder_text,
                         text_value(r["reminder_text"], "reminder_text", 255));
            }
        }
        c.parts.messages = std::move(part);
    }
    // The key alone creates the part, even when its list is empty.
    if (root.contains("background_music")) {
        music_part part;
        part.background_music =
            read_list<mus_blk>(root, "background_music", background_music_capacity,
                               [&](const json& e) { return read_music(e); });
        c.parts.music = std::move(part);
    }
    c.sounds = std::move(sounds_);
    c.audio_files = std::move(audio_files_);
    return c;
}

} // namespace

// The same start value and step as the 32-bit half of sample_digest, so both give one id for the
// same samples and have to change together. No samples give 2166136261, and a single sample of 97
// gives 3826002220.
std::uint32_t audio_hash(std::span<const std::int8_t> samples) {
    std::uint32_t h = 2166136261u;
    for (std::int8_t s : samples) {
        h = (h ^ static_cast<std::uint8_t>(s)) * 16777619u;
    }
    return h;
}

std::variant<pack_contents, manifest_error> read_manifest(const std::filesystem::path& path) {
    std::ifstream in(path);
    if (!in) {
        return manifest_error{tool_error::unreadable_file, path.string()};
    }
    json root;
    try {
        root = json::parse(in);
    } catch (const json::exception& e) {
        return manifest_error{tool_error::bad_manifest, path.string() + ": " + e.what()};
    }
    // Made outside the try block so that the handlers can still ask it where reading stopped. For
    // a manifest given as a bare file name the parent path is empty, and audio names are then
    // relative to the working directory.
    manifest_reader reader(path.parent_path());
    try {
        return reader.read(root);
    } catch (const field_error& e) {
        return manifest_error{tool_error::bad_manifest, reader.where() + ": " + e.what()};
    } catch (const entry_failure& e) {
        // Keeps the code chosen where the failure was found, such as bad_audio or
        // too_many_entries.
        return manifest_error{e.code, reader.where() + ": " + e.detail};
    } catch (const json::exception& e) {
        return manifest_error{tool_error::bad_manifest, reader.where() + ": " + e.what()};
    }
}

} // namespace qorlum::tool
