// Decoding a real pack in memory: every sound of the pack file named by QORLUM_BENCH_PACK,
// decoded from a copy in memory in the import's blocks of 4096 bytes, the samples counted and
// dropped. bench/peers.sh runs it on the pack it builds, beside the peers decoding the same hour.
// Without the variable the benchmark says what it lacks and measures nothing.
#include "pack/pack_survey.h"
#include "pack/stream_decoder.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

class counting_sink final : public qorlum::sample_sink {
public:
    bool put(std::span<const std::uint8_t> samples) override {
        count += samples.size();
        return true;
    }
    std::size_t count = 0;
};

void decode_pack(benchmark::State& state) {
    const char* path = std::getenv("QORLUM_BENCH_PACK");
    if (!path) {
        state.SkipWithError("QORLUM_BENCH_PACK names no pack file");
        return;
    }
    std::ifstream file(path, std::ios::binary);
    const std::vector<std::uint8_t> pack((std::istreambuf_iterator<char>(file)),
                                         std::istreambuf_iterator<char>());
    const qorlum::pack_survey survey = qorlum::survey_pack(pack);
    if (survey.error != qorlum::pack_error::none) {
        state.SkipWithError("the pack is not whole");
        return;
    }
    std::array<std::uint8_t, qorlum::decoder_output_block> out{};
    std::size_t samples = 0;
    for (auto _ : state) {
        counting_sink sink;
        for (const auto& item : survey.items) {
            const std::span<const std::uint8_t> stream = std::span(pack).subspan(
                static_cast<std::size_t>(item.offset) + qorlum::item_header_size,
                static_cast<std::size_t>(item.stream_bytes) + 1);
            qorlum::decoder_state s = qorlum::start_state(item.header.length);
            for (std::size_t pos = 0; pos < stream.size();) {
                const std::size_t n = std::min<std::size_t>(4096, stream.size() - pos);
                pos += qorlum::decode_block(s, stream.subspan(pos, n), out, sink).used;
            }
        }
        samples = sink.count;
        benchmark::DoNotOptimize(samples);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * samples));
}
BENCHMARK(decode_pack)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
