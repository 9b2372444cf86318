/*
 * Tries first to read the file's 16-bit samples straight through libsndfile, and falls back to
 * audio_reader when the format differs or nothing comes out. The fallback pulls float blocks until
 * an empty one marks the end, rounding them to 16 bits as it goes. The caller gets either a
 * non-empty vector or an audio_error.
 */
#include "recording_input.h"

#include <sndfile.h>

#include <cmath>
#include <memory>

namespace qorlum::signal {

namespace {

struct sndfile_closer {
    void operator()(SNDFILE* f) const { sf_close(f); }
};

// Full scale 1.0 becomes 32767 and -1.0 becomes -32767. An overshoot such as 1.2 scales to 39320
// and is held at 32767, where a bare cast would wrap it to -26216.
std::int16_t to_16bit(float x) {
    const long v = std::lrint(static_cast<double>(x) * 32767.0);
    return static_cast<std::int16_t>(v < -32768 ? -32768 : (v > 32767 ? 32767 : v));
}

// The samples of a 16-bit mono 11025 Hz PCM file as they are stored; nothing for other files.
std::optional<std::vector<std::int16_t>> stored_samples(const std::filesystem::path& path) {
    SF_INFO info{};
    std::unique_ptr<SNDFILE, sndfile_closer> file(sf_open(path.c_str(), SFM_READ, &info));
    if (!file || info.channels != 1 || info.samplerate != pack_sample_rate ||
        (info.format & SF_FORMAT_SUBMASK) != SF_FORMAT_PCM_16 || info.frames <= 0) {
        return std::nullopt;
    }
    std::vector<std::int16_t> samples(static_cast<std::size_t>(info.frames));
    const sf_count_t got = sf_readf_short(file.get(), samples.data(), info.frames);
    // A short read shrinks the vector to the frames that really came, so no zeros trail the sound.
    samples.resize(static_cast<std::size_t>(got > 0 ? got : 0));
    return samples;
}

} // namespace

std::variant<std::vector<std::int16_t>, audio_error>
load_recording_samples(const std::filesystem::path& path) {
    if (auto samples = stored_samples(path); samples && !samples->empty()) {
        return std::move(*samples);
    }
    auto opened = audio_reader::open(path);
    if (auto* e = std::get_if<audio_error>(&opened)) {
        return *e;
    }
    auto& reader = std::get<audio_reader>(opened);
    std::vector<std::int16_t> samples;
    std::vector<float> block;
    for (;;) {
        if (auto e = reader.next(block)) {
            return *e;
        }
        if (block.empty()) {
            break;
        }
        for (float x : block) {
            samples.push_back(to_16bit(x));
        }
    }
    if (samples.empty()) {
        return audio_error{"no audio in the file"};
    }
    return samples;
}

} // namespace qorlum::signal
