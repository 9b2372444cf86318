#include "pack_batch.h"

#include "sound_maker.h"
#include "worker_pool.h"

#include <climits>
#include <thread>

namespace qorlum::builder {

namespace {

// The name a recipe is known by in one run: its file as the file system resolves it (two
// manifests that reach one file by different paths share its sounds) and the rest of it.
std::string identity_of(const sound_recipe& r) {
    std::error_code ec;
    auto file = std::filesystem::weakly_canonical(r.path, ec);
    return (ec ? r.path : file).string() + '\n' + recipe_text(r);
}

} // namespace

pack_batch::recipe_state& pack_batch::state_of(const sound_recipe& recipe) {
    auto& s = recipes_[identity_of(recipe)];
    if (!s) {
        s = std::make_unique<recipe_state>();
        s->recipe = recipe;
    }
    return *s;
}

// With a cache, the file's digest (a read of all its bytes) and the survey run side by side:
// a sound that is not in the cache does not wait for its digest, and one that is stops its
// survey as soon as the entry is found.
void pack_batch::survey(recipe_state& s) {
    // The samples read are kept beside the pack for its conversion, which then does not
    // decode and resample the file again.
    auto copy = resampled_copy::make(options_.spool_dir);
    if (options_.cache == nullptr || !options_.cache->usable()) {
        s.survey = survey_sound(s.recipe.path, s.recipe.limit, {}, nullptr, copy);
        return;
    }
    std::atomic<bool> found{false};
    std::optional<built_sound> entry;
    std::jthread lookup([&] {
        if (auto source = digests_.of(s.recipe.path)) {
            s.key = recipe_key(*source, s.recipe);
            entry = options_.cache->find(*s.key);
            found = entry.has_value();
        }
    });
    auto surveyed = survey_sound(s.recipe.path, s.recipe.limit, {}, &found, copy);
    lookup.join();
    if (entry) {
        s.survey = entry->survey;
        s.built = std::move(*entry);
        return;
    }
    s.survey = std::move(surveyed);
}

std::vector<std::variant<pack_plan, manifest_error>>
pack_batch::read(const std::vector<std::filesystem::path>& manifests) {
    // A first reading only gathers the recipes: a stand-in survey as long as a pack sound may
    // be lets every length check pass, and whatever fails is said by the real reading below.
    std::vector<recipe_state*> wanted;
    for (const auto& m : manifests) {
        read_manifest(
            m, {}, [&](const sound_recipe& r) -> std::variant<sound_survey, signal::audio_error> {
                recipe_state& s = state_of(r);
                if (!s.survey && std::find(wanted.begin(), wanted.end(), &s) == wanted.end()) {
                    wanted.push_back(&s);
                }
                return sound_survey{INT32_MAX, {}, nullptr};
            });
    }
    if (options_.progress) {
        options_.progress->step("reading the audio files", wanted.size(), 0);
    }
    run_tasks(wanted.size(), options_.workers, [&](std::size_t i) {
        survey(*wanted[i]);
        if (options_.progress) {
            options_.progress->sound_done();
        }
    });
    std::vector<std::variant<pack_plan, manifest_error>> plans;
    for (const auto& m : manifests) {
        plans.push_back(read_manifest(m, {}, [&](const sound_recipe& r) {
            recipe_state& s = state_of(r);
            if (!s.survey) {
                survey(s); // not gathered above: read it now
            }
            return *s.survey;
        }));
    }
    return plans;
}

void pack_batch::make(const std::vector<const pack_plan*>& plans) {
    struct task {
        recipe_state* state;
        const sound_job* job;
    };
    std::vector<task> tasks;
    double seconds = 0;
    for (const pack_plan* plan : plans) {
        for (const sound_job& job : plan->jobs) {
            recipe_state& s = state_of(recipe_of(job));
            ++s.uses;
            const bool queued = std::any_of(tasks.begin(), tasks.end(),
                                            [&](const task& t) { return t.state == &s; });
            if (!s.built && !queued) {
                tasks.push_back({&s, &job});
                seconds += static_cast<double>(job.stored) / signal::pack_sample_rate;
            }
        }
    }
    build_progress* progress = options_.progress;
    if (progress) {
        progress->step("making sounds", tasks.size(), seconds);
    }
    run_tasks(tasks.size(), options_.workers, [&](std::size_t i) {
        recipe_state& s = *tasks[i].state;
        auto made = make_built_sound(*tasks[i].job, options_.spool_dir, [&](double done) {
            if (progress) {
                progress->advance(done);
            }
        });
        if (auto* sound = std::get_if<built_sound>(&made); sound && s.key && options_.cache) {
            options_.cache->store(*s.key, *sound);
        }
        if (auto& copy = tasks[i].job->survey.copy) {
            copy->drop();
        }
        s.built = std::move(made);
        if (progress) {
            progress->sound_done();
        }
    });
}

std::variant<made_pack, manifest_error> pack_batch::write(pack_plan& plan,
                                                          const std::filesystem::path& output,
                                                          const make_observer& observer) {
    std::vector<const built_sound*> sounds;
    for (const sound_job& job : plan.jobs) {
        const recipe_state& s = state_of(recipe_of(job));
        if (!s.built) {
            return manifest_error{error_code::bad_audio, job.where + ": not made"};
        }
        if (auto* err = std::get_if<signal::audio_error>(&*s.built)) {
            return audio_failure(job, *err);
        }
        sounds.push_back(&std::get<built_sound>(*s.built));
    }
    auto written = write_pack_file(plan, sounds, output, observer);
    // Each made sound holds a file open: one that no pack still to be written needs is closed
    // now, so a run of many packs keeps few of them open.
    for (const sound_job& job : plan.jobs) {
        recipe_state& s = state_of(recipe_of(job));
        if (s.uses > 0 && --s.uses == 0) {
            s.built.reset();
        }
    }
    return written;
}

} // namespace qorlum::builder
