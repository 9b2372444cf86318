// The pack builder's loudness meter alone, on ten minutes of music-like sound at the pack's
// rate (plucked harmonic tones over soft noise): the meter as built (the 640/147 polyphase
// interpolator to 48 kHz, libebur128 there and at the pack's rate for the peaks) against the
// path it replaced (libsamplerate's medium converter to 48 kHz, the same libebur128 states).
// The counter `x_realtime` says how many times faster than the sound plays.
#include "loudness_meter.h"
#include "resampler.h"

#include <benchmark/benchmark.h>
#include <ebur128.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr int rate = 11025;
constexpr std::size_t seconds = 600;
constexpr std::size_t block = 4096; // as the builder feeds its meter

const std::vector<float>& music() {
    static const std::vector<float> sound = [] {
        std::vector<float> s(seconds * rate);
        std::mt19937 noise(7);
        std::normal_distribution<float> n(0.0f, 0.01f);
        const double notes[] = {130.8, 196.0, 261.6, 329.6, 392.0};
        for (std::size_t i = 0; i < s.size(); ++i) {
            const double t = static_cast<double>(i % (rate / 2)) / rate; // a note every 0.5 s
            const double f = notes[(i / (rate / 2)) % 5];
            double v = 0;
            for (int h = 1; h <= 12; ++h) {
                v += std::sin(2 * pi * f * h * t) * std::exp(-t * 3.0 * h) / h;
            }
            s[i] = static_cast<float>(0.25 * v) + n(noise);
        }
        return s;
    }();
    return sound;
}

void set_counters(benchmark::State& state) {
    state.counters["x_realtime"] =
        benchmark::Counter(static_cast<double>(seconds) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
}

void meter_as_built(benchmark::State& state) {
    const std::vector<float>& s = music();
    for (auto _ : state) {
        qorlum::signal::loudness_meter m;
        for (std::size_t at = 0; at < s.size(); at += block) {
            m.add(std::span(s).subspan(at, std::min(block, s.size() - at)));
        }
        benchmark::DoNotOptimize(m.result());
    }
    set_counters(state);
}

void meter_libsamplerate_medium(benchmark::State& state) {
    const std::vector<float>& s = music();
    std::vector<float> out(block * 5 + 512);
    for (auto _ : state) {
        std::string why;
        auto conv = qorlum::signal::resampler::make(qorlum::signal::resampler_quality::medium,
                                                    48000.0 / rate, why);
        ebur128_state* loud = ebur128_init(1, 48000, EBUR128_MODE_I | EBUR128_MODE_LRA);
        ebur128_state* peaks =
            ebur128_init(1, rate, EBUR128_MODE_TRUE_PEAK | EBUR128_MODE_SAMPLE_PEAK);
        for (std::size_t at = 0; at <= s.size(); at += block) {
            auto in = std::span(s).subspan(at, std::min(block, s.size() - at));
            const bool last = at + block > s.size();
            ebur128_add_frames_float(peaks, in.data(), in.size());
            for (;;) {
                auto r = conv->step(in, last, out, why);
                if (!r) {
                    state.SkipWithError(why.c_str());
                    break;
                }
                ebur128_add_frames_float(loud, out.data(), r->made);
                in = in.subspan(r->used);
                if (in.empty() && (!last || r->made == 0)) {
                    break;
                }
            }
        }
        double v = 0;
        ebur128_loudness_global(loud, &v);
        ebur128_loudness_range(loud, &v);
        ebur128_true_peak(peaks, 0, &v);
        benchmark::DoNotOptimize(v);
        ebur128_destroy(&loud);
        ebur128_destroy(&peaks);
    }
    set_counters(state);
}

} // namespace

BENCHMARK(meter_as_built)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(meter_libsamplerate_medium)->Unit(benchmark::kMillisecond)->MinTime(2.0);
