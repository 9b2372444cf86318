// Building several packs in one run on one pool of workers and one sound cache: the audio files
// of every manifest surveyed at once, each distinct sound made once for all the packs that use
// it (or taken from the cache), then each pack written in its manifest's order. The bytes of a
// pack do not depend on the number of workers, on the cache or on the other packs of the run.
#pragma once

#include "build_progress.h"
#include "pack_maker.h"
#include "sound_cache.h"

#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace qorlum::builder {

struct batch_options {
    unsigned workers = 1;
    sound_cache* cache = nullptr;          // nothing: every sound is made
    build_progress* progress = nullptr;    // nothing: no progress
    std::filesystem::path spool_dir = "."; // where made sounds wait for their pack
};

class pack_batch {
public:
    explicit pack_batch(batch_options options) : options_(std::move(options)) {}

    // Every manifest read into its plan, or why it cannot be; the audio files of all of them
    // are surveyed on the workers, each file once, and a sound found in the cache not at all.
    std::vector<std::variant<pack_plan, manifest_error>>
    read(const std::vector<std::filesystem::path>& manifests);

    // Makes on the workers every sound the plans need that was not found in the cache, and
    // keeps it in the cache.
    void make(const std::vector<const pack_plan*>& plans);

    // Writes the plan's pack into `output` from the sounds made (make() had the plan). A made
    // sound no other plan of make() still needs is let go (its file closed) once written.
    std::variant<made_pack, manifest_error>
    write(pack_plan& plan, const std::filesystem::path& output, const make_observer& observer);

private:
    struct recipe_state {
        sound_recipe recipe;
        std::optional<sha256_sum> key; // with a cache
        std::optional<std::variant<sound_survey, signal::audio_error>> survey;
        std::optional<std::variant<built_sound, signal::audio_error>> built;
        std::size_t uses = 0; // jobs of the plans made that have not been written yet
    };
    recipe_state& state_of(const sound_recipe& recipe);
    void survey(recipe_state& s);

    batch_options options_;
    source_digests digests_;
    std::map<std::string, std::unique_ptr<recipe_state>> recipes_;
};

} // namespace qorlum::builder
