/*
 * Turns a JSON manifest into a pack_plan: it parses the text, then walks the tables, checking the
 * values and surveying each entry's audio as it is met. An entry yields a table record, a sound
 * job, possibly shared with an earlier entry, and an entry_sound tying the record's position to
 * the job's index. Linked music is read before messages, because a message may refer to it by
 * index. Bad values are thrown from whatever depth they are found at, and read_manifest turns them
 * into a manifest_error headed by the reader's current place, so the first one ends the reading.
 */
#include "pack_manifest.h"

#include "manifest_values.h"
#include "text/input_quote.h"

#include "library/blklist.h"

#include <fstream>
#include <set>

namespace qorlum::builder {

namespace {

using nlohmann::json;

// A failure inside one entry of the manifest; `detail` gets the entry's name in front.
struct entry_failure {
    // A field_error is always reported as bad_manifest; this type serves the failures that need a
    // code of their own.
    error_code code;
    std::string detail;
};

// Good for one read, since its lists are moved into the plan at the end. The two callbacks are
// held by reference and must outlive it.
class manifest_reader {
public:
    manifest_reader(std::filesystem::path base, const progress_fn& progress,
                    const survey_fn& survey)
        : base_(std::move(base)), progress_(progress), survey_(survey) {}

    pack_plan read(const json& root);
    const std::string& where() const { return where_; }

private:
    void check_keys(const json& obj, const std::set<std::string>& allowed) const;
    void read_schedule(const json& e, schedule_block& s) const;
    sound_job read_audio(const json& e, sound_kind kind, std::optional<std::int64_t> loop_end);
    std::size_t add_sound(sound_job job);
    mes_blk read_message(const json& e, std::size_t linked_count, std::size_t index);
    mus_blk read_music(const json& e, entry_sound::table in, std::size_t index);
    template <class T, class Fn>
    std::vector<T> read_list(const json& root, const char* key, std::int8_t capacity, Fn fn);

    std::filesystem::path base_;
    const progress_fn& progress_;
    const survey_fn& survey_;
    std::string where_; // the entry being read, for error lines
    // Empty when the manifest has no top-level loudness. A "keep" there is a set value, so it
    // still wins over the default for the kind.
    std::optional<level_target> pack_target_;
    std::vector<sound_job> jobs_;
    // Several entries may hold the same job index, so this can be longer than jobs_.
    std::vector<entry_sound> entries_;
    std::vector<std::filesystem::path> audio_files_;
};

// Includes `id`, which read_audio reads rather than read_schedule, because messages and music
// entries both accept it.
const std::set<std::string> schedule_keys{"id",        "commence", "expiry",   "from_minute",
                                          "to_minute", "weekdays", "from_day", "to_day"};

// Takes the set by value, so the shared schedule_keys is left as it was.
std::set<std::string> with(std::set<std::string> keys, std::initializer_list<const char*> more) {
    keys.insert(more.begin(), more.end());
    return keys;
}

// Runs before the fields are read, so the lookups after it can rely on an object. A misspelt key
// such as `expirey` is an error instead of a field silently left at its default.
void manifest_reader::check_keys(const json& obj, const std::set<std::string>& allowed) const {
    if (!obj.is_object()) {
        throw field_error("expected an object");
    }
    for (const auto& [key, value] : obj.items()) {
        if (!allowed.count(key)) {
            throw field_error("unknown field " + quoted_input(key));
        }
    }
}

// Absent fields keep what schedule_block starts with. Each is tested with contains first, because
// operator[] on a const json requires the key to exist.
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

// The entry's own loudness wins, then the pack-wide one, then the default for the kind. With -18
// at the top, an entry saying "keep" gets {true, 0} and an entry saying nothing gets {false, -18}.
level_target target_of(const json& e, const std::optional<level_target>& pack_wide,
                       sound_kind kind) {
    if (e.contains("loudness")) {
        const auto lufs = loudness_value(e["loudness"], "loudness");
        return lufs ? level_target{false, *lufs} : level_target{true, 0};
    }
    return pack_wide.value_or(default_target(kind));
}

// The entry's audio file, read once for its length and loudness. The stored part ends at
// `loop_end` when it is given.
sound_job manifest_reader::read_audio(const json& e, sound_kind kind,
                                      std::optional<std::int64_t> loop_end) {
    if (!e.contains("audio")) {
        throw field_error("audio: missing");
    }
    const json& a = e["audio"];
    if (!a.is_string() || a.get_ref<const std::string&>().empty()) {
        throw field_error("audio: expected a file name");
    }
    sound_job job;
    job.name = a.get<std::string>();
    // An absolute name replaces the base folder here instead of being joined to it.
    job.path = base_ / job.name;
    job.kind = kind;
    job.target = target_of(e, pack_target_, kind);
    // A copy, since where_ moves on to the next entry while the job lives on in the plan.
    job.where = where_;
    if (e.contains("id")) {
        job.given_id = static_cast<std::uint32_t>(integer_value(e["id"], "id", 0, UINT32_MAX));
    }
    std::error_code ec;
    // With the error_code overload a failed lookup gives false, just as a missing file or a folder
    // does, so all of them end as unreadable_file.
    if (!std::filesystem::is_regular_file(job.path, ec)) {
        throw entry_failure{error_code::unreadable_file, clipped_input(job.path.string())};
    }
    // Added for every entry, so a file named twice is listed twice even when its job is shared.
    audio_files_.push_back(job.path);
    // Must be set before the survey, whose recipe carries the limit. A loop end of 0 sets none
    // here; read_music refuses it afterwards.
    if (loop_end && *loop_end > 0) {
        job.limit = static_cast<std::uint64_t>(*loop_end);
    }
    auto surveyed =
        survey_ ? survey_(recipe_of(job)) : survey_sound(job.path, job.limit, progress_);
    if (auto* err = std::get_if<signal::audio_error>(&surveyed)) {
        throw entry_failure{error_code::bad_audio,
                            clipped_input(job.path.string()) + ": " + err->what};
    }
    job.survey = std::get<sound_survey>(surveyed);
    // This bound makes the narrowing to 32 bits below exact, and keeps a loop_end that passes
    // read_music's check within a signed 32-bit value.
    if (job.survey.samples > INT32_MAX) {
        throw entry_failure{error_code::bad_audio,
                            clipped_input(job.path.string()) + ": longer than a pack sound can be"};
    }
    job.stored = static_cast<std::uint32_t>(job.survey.samples);
    return job;
}

// The job's index; a file named again with the same level, length and id is made once.
std::size_t manifest_reader::add_sound(sound_job job) {
    // The stored length takes part in the match: one file cut at 48000 and at 96000 samples gives
    // two jobs, while an entry without loop_end and one whose loop_end is the full length can
    // share one. On a match the new job is discarded and the first entry's `where` stays.
    for (std::size_t i = 0; i < jobs_.size(); ++i) {
        const sound_job& j = jobs_[i];
        // equivalent compares the files themselves, so two spellings of a path match; on failure
        // it returns false and the sound gets a job of its own. It comes last, so the disk is
        // asked only when the other comparisons agree.
        std::error_code ec;
        if (j.stored == job.stored && j.given_id == job.given_id &&
            j.target.keep == job.target.keep && j.target.lufs == job.target.lufs &&
            std::filesystem::equivalent(j.path, job.path, ec)) {
            return i;
        }
    }
    jobs_.push_back(std::move(job));
    return jobs_.size() - 1;
}

mes_blk manifest_reader::read_message(const json& e, std::size_t linked_count, std::size_t index) {
    // The name joins where_ before any check, so that even an unknown field is reported with it.
    // The type tests keep this step from throwing on a malformed entry.
    if (e.is_object() && e.contains("name") && e["name"].is_string()) {
        where_ += " " + quoted_input(e["name"].get<std::string>());
    }
    check_keys(e, with(schedule_keys, {"name", "audio", "music_link", "importance", "loudness"}));
    mes_blk m;
    if (!e.contains("name")) {
        throw field_error("name: missing");
    }
    m.set_name(text_value(e["name"], "name", name_field_size - 1));
    read_schedule(e, m);
    if (e.contains("music_link")) {
        const json& link = e["music_link"];
        // Comparing a JSON number with a string is simply false, so numeric links fall through to
        // the range check.
        if (link == "keep") {
            m.music_link = -1;
        } else if (link == "none") {
            m.music_link = -2;
        } else {
            const auto v = integer_value(link, "music_link", -128, 127);
            // Only values from 0 up need a linked entry: with two of them, 1 passes and 2 fails,
            // while -5 is stored as it stands.
            if (v >= 0 && static_cast<std::size_t>(v) >= linked_count) {
                throw field_error("music_link: no linked music entry " + std::to_string(v));
            }
            m.music_link = static_cast<std::int8_t>(v);
        }
    }
    m.importance = static_cast<std::uint8_t>(
        e.contains("importance") ? integer_value(e["importance"], "importance", 0, 255) : 72);
    m.wait_count = 1;
    sound_job job = read_audio(e, sound_kind::speech, std::nullopt);
    // Taken before the job is moved away below. It also holds for a shared job, since add_sound
    // only merges jobs of equal stored length.
    m.length = job.stored;
    entries_.push_back({entry_sound::messages, index, add_sound(std::move(job))});
    return m;
}

mus_blk manifest_reader::read_music(const json& e, entry_sound::table in, std::size_t index) {
    // Music entries have no name, so the audio file tells them apart in errors, as in
    // `linked_music[0] (jingle.ogg)`.
    if (e.is_object() && e.contains("audio") && e["audio"].is_string()) {
        where_ += " (" + clipped_input(e["audio"].get<std::string>()) + ")";
    }
    check_keys(e, with(schedule_keys, {"audio", "repeat_count", "level_index", "duck_index",
                                       "play_length", "loop_start", "loop_end", "loudness"}));
    mus_blk m;
    read_schedule(e, m);
    m.repeat_count = static_cast<std::uint8_t>(
        e.contains("repeat_count") ? integer_value(e["repeat_count"], "repeat_count", 0, 255) : 1);
    m.level_index = static_cast<std::int8_t>(
        e.contains("level_index") ? integer_value(e["level_index"], "level_index", -128, 127) : 0);
    m.duck_index = static_cast<std::int8_t>(
        e.contains("duck_index") ? integer_value(e["duck_index"], "duck_index", -128, 127) : -12);
    std::optional<std::int64_t> given_end;
    if (e.contains("loop_end")) {
        given_end = length_value(e["loop_end"], "loop_end");
    }
    // The loop end is parsed ahead of this call because it bounds the survey.
    sound_job job = read_audio(e, sound_kind::music, given_end);
    // The stored sound ends at the loop end: playback never goes past it.
    const auto samples = static_cast<std::int64_t>(job.stored);
    const auto loop_end = given_end.value_or(samples);
    // For audio of 100000 samples, a missing loop_end becomes 100000, while a given 0 or 100001 is
    // refused.
    if (loop_end < 1 || loop_end > samples) {
        throw field_error("loop_end: must be 1 to " + std::to_string(samples) +
                          " samples (the length of the audio)");
    }
    // Has to come before add_sound, which compares stored lengths.
    job.stored = static_cast<std::uint32_t>(loop_end);
    m.loop_start = static_cast<std::int32_t>(
        e.contains("loop_start") ? length_value(e["loop_start"], "loop_start") : 0);
    // The end is exclusive: with loop_end 48000 the last start accepted is 47999.
    if (m.loop_start >= loop_end) {
        throw field_error("loop_start: must lie before loop_end");
    }
    m.play_length = static_cast<std::int32_t>(
        e.contains("play_length") ? length_value(e["play_length"], "play_length") : 0);
    m.length = static_cast<std::uint32_t>(loop_end);
    entries_.push_back({in, index, add_sound(std::move(job))});
    return m;
}

// An absent key and an empty list both give an empty table. `fn` also receives the position, which
// becomes the entry_sound's index, so the records must stay in list order.
template <class T, class Fn>
std::vector<T> manifest_reader::read_list(const json& root, const char* key, std::int8_t capacity,
                                          Fn fn) {
    std::vector<T> out;
    if (!root.contains(key)) {
        return out;
    }
    const json& list = root[key];
    // Names the list as a whole until the first entry, so a wrong type or too many entries is
    // reported against the key.
    where_ = key;
    if (!list.is_array()) {
        throw field_error("expected a list");
    }
    // Tested ahead of the loop, so an overlong list fails before any of its audio is read.
    if (list.size() > static_cast<std::size_t>(capacity)) {
        throw entry_failure{error_code::too_many_entries, std::to_string(list.size()) +
                                                              " entries, the table holds " +
                                                              std::to_string(capacity)};
    }
    for (std::size_t i = 0; i < list.size(); ++i) {
        // Built afresh for each entry, which drops the name or file the previous one appended.
        where_ = std::string(key) + "[" + std::to_string(i) + "]";
        out.push_back(fn(list[i], i));
    }
    return out;
}

pack_plan manifest_reader::read(const json& root) {
    where_ = "manifest";
    check_keys(root, {"pack_info", "reminder", "messages", "linked_music", "background_music",
                      "loudness"});
    // Settled before any list is read, since target_of falls back on it for each entry.
    if (root.contains("loudness")) {
        const auto lufs = loudness_value(root["loudness"], "loudness");
        pack_target_ = lufs ? level_target{false, *lufs} : level_target{true, 0};
    }
    pack_plan c;
    // Presence counts, not content: `"messages": []` alone still gives the plan a message part.
    const bool has_message_part = root.contains("messages") || root.contains("linked_music") ||
                                  root.contains("pack_info") || root.contains("reminder");
    if (has_message_part) {
        message_part part;
        part.linked_music = read_list<mus_blk>(
            root, "linked_music", linked_music_capacity, [&](const json& e, std::size_t i) {
                return read_music(e, entry_sound::linked_music, i);
            });
        part.messages = read_list<mes_blk>(root, "messages", message_capacity,
                                           [&](const json& e, std::size_t i) {
                                               return read_message(e, part.linked_music.size(), i);
                                           });
        if (root.contains("pack_info")) {
            where_ = "pack_info";
            const json& info = root["pack_info"];
            check_keys(info, {"messages_by", "contact", "user", "note"});
            // A text that is not given stays as message_part made it.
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
    if (root.contains("background_music")) {
        music_part part;
        part.background_music = read_list<mus_blk>(
            root, "background_music", background_music_capacity, [&](const json& e, std::size_t i) {
                return read_music(e, entry_sound::background_music, i);
            });
        c.parts.music = std::move(part);
    }
    c.jobs = std::move(jobs_);
    c.entries = std::move(entries_);
    c.audio_files = std::move(audio_files_);
    return c;
}

} // namespace

// The entry's part must be present in `d` and its table still in the plan's order, as `index` is a
// bare position. A plan from read_manifest meets this, because entries are recorded only while
// their table is being filled.
schedule_block& entry_block(descriptor& d, const entry_sound& e) {
    switch (e.in) {
    case entry_sound::messages:
        return d.messages->messages[e.index];
    case entry_sound::linked_music:
        return d.messages->linked_music[e.index];
    case entry_sound::background_music:
        break;
    }
    return d.music->background_music[e.index];
}

// The parser's message with the text it read cut short: it quotes the input it stopped at.
std::string parse_message(const json::exception& e) {
    std::string what = e.what();
    const std::string marker = "last read: ";
    // Everything up to and including the marker is kept whole; a message without the marker passes
    // unchanged.
    if (const auto at = what.find(marker); at != std::string::npos) {
        what = what.substr(0, at + marker.size()) + clipped_input(what.substr(at + marker.size()));
    }
    return what;
}

// read_audio calls this before the stored length is known, so the recipe holds only what is
// settled by then.
sound_recipe recipe_of(const sound_job& job) {
    return {job.path, job.kind, job.target, job.limit};
}

std::variant<pack_plan, manifest_error> read_manifest(const std::filesystem::path& path,
                                                      const progress_fn& progress,
                                                      const survey_fn& survey) {
    const std::string shown = clipped_input(path.string());
    std::ifstream in(path);
    if (!in) {
        return manifest_error{error_code::unreadable_file, shown};
    }
    json root;
    try {
        root = json::parse(in);
    } catch (const json::exception& e) {
        return manifest_error{error_code::bad_manifest, shown + ": " + parse_message(e)};
    }
    // For a bare file name parent_path is empty, and audio paths are then relative to the working
    // directory. The reader is made outside the try so that the handlers can ask it where it had
    // got to.
    manifest_reader reader(path.parent_path(), progress, survey);
    try {
        return reader.read(root);
    } catch (const field_error& e) {
        return manifest_error{error_code::bad_manifest, reader.where() + ": " + e.what()};
    } catch (const entry_failure& e) {
        return manifest_error{e.code, reader.where() + ": " + e.detail};
    } catch (const json::exception& e) {
        return manifest_error{error_code::bad_manifest, reader.where() + ": " + parse_message(e)};
    }
}

} // namespace qorlum::builder
