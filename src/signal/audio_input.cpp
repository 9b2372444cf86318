#include "audio_input.h"

#include "resampler.h"

#include <sndfile.h>

#include <cmath>

namespace qorlum::signal {

namespace {

struct sndfile_closer {
    void operator()(SNDFILE* f) const { sf_close(f); }
};

// Frames read from the file at a time. The resampler sees the same chunks on every read of a
// file, so its output (and every pack built from it) is the same from run to run.
constexpr sf_count_t chunk_frames = 65536;

} // namespace

// The file is read, mixed and resampled a chunk at a time. The windowed-sinc converter's
// fastest setting still keeps aliasing far below what 8 bits can show.
struct audio_reader::impl {
    std::unique_ptr<SNDFILE, sndfile_closer> file;
    SF_INFO info{};
    double ratio = 1.0;
    std::optional<signal::resampler> resampler;
    std::vector<float> frames;
    std::vector<float> mono;
    std::size_t mono_used = 0; // samples of `mono` the resampler has taken
    bool input_done = false;   // the file's last chunk has been read
    bool done = false;         // the converter's tail has been flushed

    // The next chunk of the file, mixed to mono.
    void read_chunk() {
        const auto channels = static_cast<std::size_t>(info.channels);
        const sf_count_t got = sf_readf_float(file.get(), frames.data(), chunk_frames);
        mono.assign(static_cast<std::size_t>(got > 0 ? got : 0), 0.0f);
        for (std::size_t i = 0; i < mono.size(); ++i) {
            float sum = 0;
            for (std::size_t c = 0; c < channels; ++c) {
                sum += frames[i * channels + c];
            }
            mono[i] = sum / static_cast<float>(channels);
        }
        mono_used = 0;
        input_done = got < chunk_frames;
    }

    // One call of the converter, as the whole-file reader made them: a chunk is fed until the
    // converter has taken all of it, and after the last one until its tail is out.
    std::optional<audio_error> step(std::vector<float>& out) {
        if (!resampler) {
            read_chunk();
            out.swap(mono);
            done = input_done;
            return std::nullopt;
        }
        if (mono_used >= mono.size() && !input_done) {
            read_chunk();
        }
        out.resize(static_cast<std::size_t>(static_cast<double>(chunk_frames) * ratio) + 256);
        std::string why;
        const auto r = resampler->step({mono.data() + mono_used, mono.size() - mono_used},
                                       input_done, out, why);
        if (!r) {
            return audio_error{why};
        }
        out.resize(r->made);
        mono_used += r->used;
        done = input_done && mono_used >= mono.size() && r->made == 0;
        return std::nullopt;
    }
};

audio_reader::audio_reader(std::unique_ptr<impl> p) : impl_(std::move(p)) {}
audio_reader::~audio_reader() = default;
audio_reader::audio_reader(audio_reader&&) noexcept = default;
audio_reader& audio_reader::operator=(audio_reader&&) noexcept = default;

std::variant<audio_reader, audio_error> audio_reader::open(const std::filesystem::path& path) {
    auto p = std::make_unique<impl>();
    p->file.reset(sf_open(path.c_str(), SFM_READ, &p->info));
    if (!p->file) {
        return audio_error{sf_strerror(nullptr)};
    }
    if (p->info.channels < 1 || p->info.samplerate < 1) {
        return audio_error{"no audio in the file"};
    }
    p->ratio = static_cast<double>(pack_sample_rate) / p->info.samplerate;
    if (p->ratio != 1.0) {
        std::string why;
        p->resampler = resampler::make(resampler_quality::fastest, p->ratio, why);
        if (!p->resampler) {
            return audio_error{why};
        }
    }
    p->frames.resize(static_cast<std::size_t>(chunk_frames) *
                     static_cast<std::size_t>(p->info.channels));
    return audio_reader(std::move(p));
}

std::optional<audio_error> audio_reader::next(std::vector<float>& out) {
    out.clear();
    while (out.empty() && !impl_->done) {
        if (auto err = impl_->step(out)) {
            out.clear();
            return err;
        }
    }
    return std::nullopt;
}

std::int8_t plain_8bit(float x) {
    const long v = std::lrint(static_cast<double>(x) * 127.0);
    return static_cast<std::int8_t>(v < -128 ? -128 : (v > 127 ? 127 : v));
}

} // namespace qorlum::signal
