/*
 * Turns a sound file into mono integer samples at pack_sample_rate. Both loaders open the file
 * through open_audio and hand it to convert_file, which reads float chunks, averages the channels
 * and passes each chunk to converter; load_audio_16 skips that path when the file already has the
 * wanted form. Failures come back as an audio_error in the variant, and a file that yields no
 * samples counts as one.
 */
#include "audio_input.h"

#include <samplerate.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace qorlum::tool {

namespace {

struct sndfile_closer {
    void operator()(SNDFILE* f) const { sf_close(f); }
};
struct resampler_deleter {
    void operator()(SRC_STATE* s) const { src_delete(s); }
};
using sndfile_ptr = std::unique_ptr<SNDFILE, sndfile_closer>;

// A float sample of -1..1 as a signed integer sample, 1.0 being the largest value.
template <class Sample> Sample to_integer(float x) {
    constexpr long top = std::numeric_limits<Sample>::max();
    const long v = std::lrint(static_cast<double>(x) * top);
    // The clamp allows one step more below zero than above: for 8 bits, 1.0 gives 127 and -1.0
    // gives -127, while 1.5 is held at 127 and -1.5 at -128.
    return static_cast<Sample>(v < -top - 1 ? -top - 1 : (v > top ? top : v));
}

constexpr sf_count_t chunk_frames = 65536;

// The file is read, mixed and resampled a chunk at a time, so an hour of music needs no more
// memory than its result. The windowed-sinc converter's fastest setting still keeps aliasing
// far below what 8 bits can show.
template <class Sample> class converter {
public:
    explicit converter(double ratio) : ratio_(ratio) {
        // At a ratio of exactly 1 state_ stays null, which feed takes as the sign to convert
        // without resampling.
        if (ratio_ != 1.0) {
            int err = 0;
            state_.reset(src_new(SRC_SINC_FASTEST, 1, &err));
            error_ = err;
        }
        // Room for one chunk's output plus some slack: a file at 44100 per second gives 65536 *
        // 0.25 + 256 = 16640 samples. feed loops, so a larger output is still taken in parts.
        out_.resize(static_cast<std::size_t>(chunk_frames * ratio_) + 256);
    }
    int error() const { return error_; }

    // Takes mono input; `last` flushes the converter's tail.
    bool feed(const std::vector<float>& mono, bool last, std::vector<Sample>& result) {
        if (!state_) {
            for (float x : mono) {
                result.push_back(to_integer<Sample>(x));
            }
            return true;
        }
        SRC_DATA data{};
        data.data_in = mono.data();
        data.input_frames = static_cast<long>(mono.size());
        data.src_ratio = ratio_;
        data.end_of_input = last ? 1 : 0;
        // One call may leave input unused or output pending, so the loop advances past what was
        // used. On the last chunk it goes on until a call yields nothing, and it runs at least
        // once so that an empty last chunk still flushes.
        do {
            data.data_out = out_.data();
            data.output_frames = static_cast<long>(out_.size());
            if ((error_ = src_process(state_.get(), &data)) != 0) {
                return false;
            }
            for (long i = 0; i < data.output_frames_gen; ++i) {
                result.push_back(to_integer<Sample>(out_[static_cast<std::size_t>(i)]));
            }
            data.data_in += data.input_frames_used;
            data.input_frames -= data.input_frames_used;
        } while (data.input_frames > 0 || (last && data.output_frames_gen > 0));
        return true;
    }

private:
    double ratio_;
    std::unique_ptr<SRC_STATE, resampler_deleter> state_;
    std::vector<float> out_;
    int error_ = 0;
};

template <class Sample>
std::variant<std::vector<Sample>, audio_error> convert_file(SNDFILE* file, const SF_INFO& info) {
    const auto channels = static_cast<std::size_t>(info.channels);
    converter<Sample> conv(static_cast<double>(pack_sample_rate) / info.samplerate);
    if (conv.error() != 0) {
        return audio_error{src_strerror(conv.error())};
    }
    std::vector<Sample> result;
    if (info.frames > 0) {
        result.reserve(static_cast<std::size_t>(
            static_cast<double>(info.frames) * pack_sample_rate / info.samplerate + 16));
    }
    std::vector<float> frames(static_cast<std::size_t>(chunk_frames) * channels);
    std::vector<float> mono;
    for (;;) {
        const sf_count_t got = sf_readf_float(file, frames.data(), chunk_frames);
        mono.assign(static_cast<std::size_t>(got > 0 ? got : 0), 0.0f);
        for (std::size_t i = 0; i < mono.size(); ++i) {
            float sum = 0;
            for (std::size_t c = 0; c < channels; ++c) {
                sum += frames[i * channels + c];
            }
            mono[i] = sum / static_cast<float>(channels);
        }
        // A short read marks the end. A file of exactly 65536 frames therefore takes a second read
        // of 0 frames, whose empty chunk carries the flush.
        const bool last = got < chunk_frames;
        if (!conv.feed(mono, last, result)) {
            return audio_error{src_strerror(conv.error())};
        }
        if (last) {
            break;
        }
    }
    if (result.empty()) {
        return audio_error{"no audio in the file"};
    }
    return result;
}

// The opened file, or why not.
std::variant<sndfile_ptr, audio_error> open_audio(const std::filesystem::path& path,
                                                  SF_INFO& info) {
    sndfile_ptr file(sf_open(path.c_str(), SFM_READ, &info));
    if (!file) {
        return audio_error{sf_strerror(nullptr)};
    }
    // Both values are divided by later: the channels in the mix, the rate in the ratio.
    if (info.channels < 1 || info.samplerate < 1) {
        return audio_error{"no audio in the file"};
    }
    return file;
}

} // namespace

std::variant<std::vector<std::int8_t>, audio_error> load_audio(const std::filesystem::path& path) {
    // libsndfile requires the format field to be zero before opening an ordinary file for reading.
    SF_INFO info{};
    auto opened = open_audio(path, info);
    if (auto* e = std::get_if<audio_error>(&opened)) {
        return *e;
    }
    return convert_file<std::int8_t>(std::get<sndfile_ptr>(opened).get(), info);
}

std::variant<std::vector<std::int16_t>, audio_error>
load_audio_16(const std::filesystem::path& path) {
    SF_INFO info{};
    auto opened = open_audio(path, info);
    if (auto* e = std::get_if<audio_error>(&opened)) {
        return *e;
    }
    SNDFILE* file = std::get<sndfile_ptr>(opened).get();
    if (info.channels != 1 || info.samplerate != pack_sample_rate ||
        (info.format & SF_FORMAT_SUBMASK) != SF_FORMAT_PCM_16) {
        return convert_file<std::int16_t>(file, info);
    }
    std::vector<std::int16_t> result(
        static_cast<std::size_t>(std::max<sf_count_t>(info.frames, 0)));
    const sf_count_t got = sf_readf_short(file, result.data(), info.frames);
    // The header's frame count sized the buffer, but fewer frames may be read; the rest is cut off
    // so that no zero samples are appended.
    result.resize(static_cast<std::size_t>(std::max<sf_count_t>(got, 0)));
    if (result.empty()) {
        return audio_error{"no audio in the file"};
    }
    return result;
}

} // namespace qorlum::tool
