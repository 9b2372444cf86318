#include "audio_input.h"

#include <samplerate.h>
#include <sndfile.h>

#include <cmath>
#include <memory>

namespace qorlum::tool {

namespace {

struct sndfile_closer {
    void operator()(SNDFILE* f) const { sf_close(f); }
};

std::int8_t to_8bit(float x) {
    const long v = std::lrint(static_cast<double>(x) * 127.0);
    return static_cast<std::int8_t>(v < -128 ? -128 : (v > 127 ? 127 : v));
}

} // namespace

std::variant<std::vector<std::int8_t>, audio_error> load_audio(const std::filesystem::path& path) {
    SF_INFO info{};
    std::unique_ptr<SNDFILE, sndfile_closer> file(sf_open(path.c_str(), SFM_READ, &info));
    if (!file) {
        return audio_error{sf_strerror(nullptr)};
    }
    if (info.channels < 1 || info.samplerate < 1 || info.frames < 1) {
        return audio_error{"no audio in the file"};
    }
    const auto channels = static_cast<std::size_t>(info.channels);
    std::vector<float> frames(static_cast<std::size_t>(info.frames) * channels);
    const sf_count_t got = sf_readf_float(file.get(), frames.data(), info.frames);
    if (got < 1) {
        return audio_error{"no audio in the file"};
    }
    std::vector<float> mono(static_cast<std::size_t>(got));
    for (std::size_t i = 0; i < mono.size(); ++i) {
        float sum = 0;
        for (std::size_t c = 0; c < channels; ++c) {
            sum += frames[i * channels + c];
        }
        mono[i] = sum / static_cast<float>(channels);
    }
    frames.clear();

    std::vector<float> resampled;
    if (info.samplerate == pack_sample_rate) {
        resampled = std::move(mono);
    } else {
        const double ratio = static_cast<double>(pack_sample_rate) / info.samplerate;
        resampled.resize(static_cast<std::size_t>(std::ceil(mono.size() * ratio)) + 16);
        SRC_DATA data{};
        data.data_in = mono.data();
        data.input_frames = static_cast<long>(mono.size());
        data.data_out = resampled.data();
        data.output_frames = static_cast<long>(resampled.size());
        data.src_ratio = ratio;
        if (int rc = src_simple(&data, SRC_SINC_MEDIUM_QUALITY, 1); rc != 0) {
            return audio_error{src_strerror(rc)};
        }
        resampled.resize(static_cast<std::size_t>(data.output_frames_gen));
    }
    std::vector<std::int8_t> out(resampled.size());
    for (std::size_t i = 0; i < out.size(); ++i) {
        out[i] = to_8bit(resampled[i]);
    }
    if (out.empty()) {
        return audio_error{"no audio in the file"};
    }
    return out;
}

} // namespace qorlum::tool
