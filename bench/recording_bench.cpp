// Processing a recording as `message add` and the record dialog's Stop do: the capture path
// into "rec.tmp" in buffers of 2048 samples, then the telephone processing into an audio file.
// The recording is the raw 16-bit mono file named by QORLUM_BENCH_RECORDING (11025 Hz), or five
// minutes of a generated voice-like signal. bench/recording_bench.sh runs it beside sox.
#include "library/audio_store.h"
#include "recording/capture_path.h"
#include "recording/telephone_processing.h"
#include "recording/temp_recording.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

using namespace qorlum;

std::vector<std::int16_t> recording() {
    std::vector<std::int16_t> samples;
    if (const char* path = std::getenv("QORLUM_BENCH_RECORDING"); path && *path) {
        std::ifstream in(path, std::ios::binary);
        const std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
        for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
            samples.push_back(
                static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[i]) |
                                          (static_cast<std::uint8_t>(bytes[i + 1]) << 8)));
        }
        return samples;
    }
    for (int i = 0; i < 300 * 11025; ++i) {
        const double t = i / 11025.0;
        const double syllable = std::fmod(t, 0.25) < 0.18 ? std::fabs(std::sin(t)) : 0;
        samples.push_back(
            static_cast<std::int16_t>(9000 * syllable * std::sin(2 * M_PI * 300 * t)));
    }
    return samples;
}

void record_and_process(benchmark::State& state) {
    const std::vector<std::int16_t> samples = recording();
    std::string pattern = std::filesystem::temp_directory_path() / "qorlum-bench-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        state.SkipWithError("no temporary directory");
        return;
    }
    const std::filesystem::path dir = pattern;
    for (auto _ : state) {
        audio_store store(dir);
        capture_state capture;
        {
            temp_recording rec(dir / temp_recording_name);
            record_samples(capture, rec, samples);
        }
        telephone_processing proc(store, dir / temp_recording_name, capture.histogram);
        proc.start();
        while (proc.step() == processing_state::running) {
        }
        if (proc.state() != processing_state::committed) {
            state.SkipWithError(abandon_text(proc.reason()));
            break;
        }
        store.release_slot(proc.result().slot);
    }
    std::filesystem::remove_all(dir);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(samples.size()));
}

BENCHMARK(record_and_process)->Unit(benchmark::kMillisecond);

} // namespace
