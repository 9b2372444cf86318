#include "pack_maker.h"

#include "text/input_quote.h"

#include "pack/pack_file_writer.h"
#include "pack/pack_layout.h"

#include <map>

namespace qorlum::builder {

namespace {

// Ids of the sounds made so far, so that each identity (id and length) is stored once and an
// id never names two different sounds of one length.
class sound_identities {
public:
    // Gives `made` its id (the manifest's, or the hash of the samples) and tells whether the
    // same samples are stored already; an error when the id and length name other audio.
    std::optional<manifest_error> identify(const sound_job& job, const sample_digest& digest,
                                           made_sound& made) {
        made.id = job.given_id.value_or(digest.hash32);
        const auto [it, inserted] = seen_.try_emplace({made.id, job.stored}, digest.hash64);
        if (!inserted && it->second != digest.hash64) {
            return manifest_error{error_code::bad_manifest,
                                  job.where + ": id: " + std::to_string(made.id) +
                                      " already names other audio of the same length"};
        }
        made.stored_before = !inserted;
        return std::nullopt;
    }

private:
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::uint64_t> seen_;
};

// Every entry of the job gets its sound's id.
void give_id(pack_plan& plan, std::size_t job, std::uint32_t id) {
    // Several entries can share one job, so the search goes on after the first match.
    for (const entry_sound& e : plan.entries) {
        if (e.job == job) {
            entry_block(plan.parts, e).id = id;
        }
    }
}

// `size`: the stored descriptor's, which the ids given later do not change.
std::optional<manifest_error> check_descriptor(const descriptor& d, std::size_t size) {
    if (!fits_tables(d) || size > static_cast<std::size_t>(max_descriptor_length)) {
        return manifest_error{error_code::bad_manifest,
                              "descriptor: " + std::to_string(size) + " bytes, a pack holds 4095"};
    }
    return std::nullopt;
}

// Makes every job in turn through `store`, which takes the samples; `finish` decides what
// becomes of the sound made (false: a failure already reported in `failed`).
template <class Begin, class Put, class Finish>
std::optional<manifest_error> make_sounds(pack_plan& plan, const make_observer& observer,
                                          Begin begin, Put put, Finish finish) {
    for (std::size_t j = 0; j < plan.jobs.size(); ++j) {
        const sound_job& job = plan.jobs[j];
        if (observer.starting) {
            observer.starting(j, plan.jobs.size());
        }
        if (auto err = begin(job)) {
            return err;
        }
        auto converted =
            convert_sound(job.path, job.stored, job.survey, job.target, put, observer.progress);
        if (auto* err = std::get_if<signal::audio_error>(&converted)) {
            return audio_failure(job, *err);
        }
        made_sound made{&job, std::get<level_report>(converted), 0, false};
        if (auto err = finish(j, made)) {
            return err;
        }
        give_id(plan, j, made.id);
        if (observer.made) {
            observer.made(made);
        }
    }
    return std::nullopt;
}

// The made sound's stream into the writer's current item.
bool copy_stream(const built_sound& sound, pack_file_writer& writer) {
    return read_stream(sound,
                       [&](std::span<const std::uint8_t> p) { return writer.put_stream(p); });
}

} // namespace

manifest_error audio_failure(const sound_job& job, const signal::audio_error& err) {
    return {error_code::bad_audio, job.where + ": " + clipped_input(job.name) + ": " + err.what};
}

std::variant<made_pack, manifest_error> write_pack_file(pack_plan& plan,
                                                        std::span<const built_sound* const> sounds,
                                                        const std::filesystem::path& output,
                                                        const make_observer& observer) {
    // Encoded here for its size alone, and once more with the sounds' ids at the commit.
    const std::size_t descriptor_size = stored_descriptor(plan.parts).size();
    if (auto err = check_descriptor(plan.parts, descriptor_size)) {
        return *err;
    }
    auto writer = pack_file_writer::create(output, part_flags_of(plan.parts), descriptor_size);
    const manifest_error unwritable{error_code::unwritable_file, clipped_input(output.string())};
    if (!writer) {
        return unwritable;
    }
    sound_identities ids;
    made_pack result;
    for (std::size_t j = 0; j < plan.jobs.size(); ++j) {
        const sound_job& job = plan.jobs[j];
        const built_sound& sound = *sounds[j];
        if (sound.length != job.stored) {
            return manifest_error{error_code::bad_audio,
                                  job.where + ": " + clipped_input(job.name) +
                                      ": the sound made is not as long as the entry"};
        }
        made_sound made{&job, sound.report, 0, false, sound.from_cache};
        if (auto clash = ids.identify(job, sound.digest, made)) {
            return *clash;
        }
        if (!made.stored_before) {
            if (!writer->begin_encoded_item(job.stored) || !copy_stream(sound, *writer) ||
                !writer->end_item(made.id)) {
                return unwritable;
            }
            ++result.sounds;
            result.from_cache += sound.from_cache ? 1 : 0;
        }
        give_id(plan, j, made.id);
        if (observer.made) {
            observer.made(made);
        }
    }
    if (!writer->commit(stored_descriptor(plan.parts))) {
        return unwritable;
    }
    result.bytes = writer->size();
    return result;
}

std::variant<pack_contents, manifest_error> make_pack_contents(pack_plan& plan,
                                                               const make_observer& observer) {
    pack_contents c;
    sound_identities ids;
    std::vector<std::int8_t> samples;
    auto failed = make_sounds(
        plan, observer,
        [&](const sound_job&) -> std::optional<manifest_error> {
            // Needed after a repeat, which leaves its samples in the buffer because `finish`
            // returns before moving them out.
            samples.clear();
            return std::nullopt;
        },
        [&](std::span<const std::int8_t> block) {
            samples.insert(samples.end(), block.begin(), block.end());
            return true;
        },
        [&](std::size_t j, made_sound& made) -> std::optional<manifest_error> {
            sample_digest digest;
            digest.add(samples);
            if (auto clash = ids.identify(plan.jobs[j], digest, made)) {
                return clash;
            }
            if (made.stored_before) {
                return std::nullopt;
            }
            c.sounds.push_back({made.id, std::move(samples)});
            // A moved-from vector has no certain content; this makes it empty again for the next
            // sound.
            samples = {};
            return std::nullopt;
        });
    if (failed) {
        return *failed;
    }
    // Copied only now, since make_sounds writes the ids into plan.parts as it goes.
    c.parts = plan.parts;
    c.audio_files = plan.audio_files;
    return c;
}

} // namespace qorlum::builder
