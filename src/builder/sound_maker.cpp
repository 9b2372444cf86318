/*
 * Drives convert_sound with a sink that digests the 8-bit samples and encodes them, gathering the
 * stream in memory and appending it to the spool in pieces. The report, size and file are filled
 * in only once the last bytes are written, so a failure returns an error and no half-made sound.
 */
#include "sound_maker.h"

#include "text/input_quote.h"

#include "pack/stream_encoder.h"

#include <vector>

namespace qorlum::builder {

namespace {

constexpr std::size_t spool_piece = 1 << 16; // stream bytes gathered before a write

} // namespace

std::variant<built_sound, signal::audio_error>
make_built_sound(const sound_job& job, const std::filesystem::path& spool_dir,
                 const std::function<void(double)>& advanced) {
    auto spool = spool_file::anonymous(spool_dir);
    if (!spool) {
        return signal::audio_error{"no room for the converted sound in " +
                                   clipped_input(spool_dir.string())};
    }
    built_sound built;
    built.survey = job.survey;
    built.length = job.stored;
    stream_encoder encoder(job.stored);
    std::vector<std::uint8_t> pending;
    // After a false, convert_sound calls this no more and returns an error itself.
    auto put = [&](std::span<const std::int8_t> samples) {
        built.digest.add(samples);
        encoder.put(samples, pending);
        if (pending.size() < spool_piece) {
            return true;
        }
        const bool ok = spool->append(pending);
        pending.clear();
        return ok;
    };
    const double seconds = static_cast<double>(job.stored) / signal::pack_sample_rate;
    double told = 0;
    // Turns the running fraction into a step: going from 0.25 to 0.5 of a 60 s sound tells 15.
    auto progress = [&](double fraction) {
        if (advanced) {
            advanced((fraction - told) * seconds);
        }
        told = fraction;
    };
    auto converted = convert_sound(job.path, job.stored, job.survey, job.target, put, progress);
    if (auto* err = std::get_if<signal::audio_error>(&converted)) {
        return *err;
    }
    // The tail shorter than spool_piece, which put left pending, is written here.
    encoder.finish(pending);
    if (!spool->append(pending)) {
        return signal::audio_error{"the converted sound could not be written to " +
                                   clipped_input(spool_dir.string())};
    }
    built.report = std::get<level_report>(converted);
    // Read before the move below, which empties the spool.
    built.stream_size = spool->size();
    built.file = std::move(*spool);
    return built;
}

} // namespace qorlum::builder
