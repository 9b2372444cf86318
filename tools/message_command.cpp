// message add's client-side step: the audio file, in any format libsndfile reads, mixed to
// mono and resampled to 11025 Hz (a 16-bit mono 11025 Hz file taken sample for sample), read
// into the samples the core's handler takes (control/message_handlers.cpp); "-" reads it from
// standard input. The rest of the
// command, and list and delete, are the core's row.
#include "recording_input.h"
#include "standard_streams.h"
#include "tool_errors.h"
#include "tool_libraries.h"
#include "tool_registry.h"

#include <system_error>

namespace qorlum::tool {

namespace {

std::optional<command_answer> read_samples(command_args& a) {
    // "-": the audio comes on standard input, kept in a private file while it is read.
    std::optional<private_temp_dir> scratch;
    std::filesystem::path audio = a.words.at(1);
    std::string shown = quoted_input(audio.string());
    if (names_standard_input(audio.string())) {
        shown = "standard input";
        scratch = private_temp_dir::make();
        audio = scratch ? scratch->path() / "standard-input" : std::filesystem::path();
        if (!scratch || !copy_standard_input_to(audio)) {
            return failure(error_code::unwritable_file,
                           "a temporary copy of standard input (check TMPDIR and its free space)");
        }
    }
    std::error_code ec;
    if (!std::filesystem::is_regular_file(audio, ec)) {
        return failure(error_code::unreadable_file, shown);
    }
    auto loaded = load_recording_samples(audio);
    if (auto* e = std::get_if<audio_error>(&loaded)) {
        return failure(error_code::bad_audio, shown + ": " + e->what);
    }
    a.samples = std::make_shared<const std::vector<std::int16_t>>(
        std::move(std::get<std::vector<std::int16_t>>(loaded)));
    return std::nullopt;
}

const tool_preparation message_add{"message", "add", read_samples};

} // namespace

} // namespace qorlum::tool
