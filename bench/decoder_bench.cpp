// Decoding speed of the compressed stream on an hour of music-like audio (a few drifting
// partials with a slow envelope and a little noise, as 8-bit samples at 11025 per second),
// fed in the import's blocks of 4096 bytes.
#include "pack/stream_decoder.h"
#include "pack/stream_encoder.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

namespace {

// Times the decoder and the encoder on the same synthetic samples. music_like builds them from a
// fixed seed, so repeated calls give identical input, and hour_stream encodes them once and keeps
// the result. decode_hour feeds that stream block by block to a sink that only counts bytes and
// keeps the last sample, so little besides decoding falls inside the timed loop.
constexpr std::size_t kHour = 11025u * 3600u;

std::vector<std::int8_t> music_like(std::size_t n) {
    std::vector<std::int8_t> out(n);
    std::mt19937 gen(1);
    std::normal_distribution<double> noise(0.0, 1.5);
    const double partials[] = {220.0, 277.2, 329.6, 440.0};
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / 11025.0;
        double v = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            // Each partial drifts by at most 0.2 percent, and the offset k keeps the four from
            // moving in step.
            const double drift = 1.0 + 0.002 * std::sin(0.05 * t + static_cast<double>(k));
            v += std::sin(2 * M_PI * partials[k] * drift * t) / 4.0;
        }
        const double envelope = 0.6 + 0.4 * std::sin(2 * M_PI * t / 8.0);
        // The tones stay within 100, which leaves room for the noise; the clamp stops an outlier
        // from wrapping in the cast, as 130 would become -126.
        const long s = std::lrint(v * envelope * 100.0 + noise(gen));
        out[i] = static_cast<std::int8_t>(s < -128 ? -128 : (s > 127 ? 127 : s));
    }
    return out;
}

class counting_sink final : public qorlum::sample_sink {
public:
    bool put(std::span<const std::uint8_t> samples) override {
        bytes += samples.size();
        // back() needs a non-empty span, so this relies on the decoder never handing over an empty
        // one.
        last = samples.back();
        return true;
    }
    std::size_t bytes = 0;
    std::uint8_t last = 0;
};

const std::vector<std::uint8_t>& hour_stream() {
    static const std::vector<std::uint8_t> stream = qorlum::encode_stream(music_like(kHour));
    return stream;
}

void decode_hour(benchmark::State& state) {
    const auto& stream = hour_stream();
    std::array<std::uint8_t, qorlum::decoder_output_block> out{};
    for (auto _ : state) {
        // The state carries over from block to block, so each pass starts a new one with the full
        // sample count.
        qorlum::decoder_state s = qorlum::start_state(kHour);
        counting_sink sink;
        for (std::size_t pos = 0; pos < stream.size(); pos += 4096) {
            const std::size_t n = std::min<std::size_t>(4096, stream.size() - pos);
            qorlum::decode_block(s, std::span<const std::uint8_t>(stream).subspan(pos, n), out,
                                 sink);
        }
        benchmark::DoNotOptimize(sink.last);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kHour));
    // A value of 8 would mean no gain over the raw samples; a stream of 19845000 bytes gives 4.
    state.counters["stream_bits_per_sample"] =
        static_cast<double>(stream.size() * 8) / static_cast<double>(kHour);
}
BENCHMARK(decode_hour)->Unit(benchmark::kMillisecond);

void encode_hour(benchmark::State& state) {
    const auto samples = music_like(kHour);
    for (auto _ : state) {
        auto stream = qorlum::encode_stream(samples);
        benchmark::DoNotOptimize(stream.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kHour));
}
BENCHMARK(encode_hour)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
