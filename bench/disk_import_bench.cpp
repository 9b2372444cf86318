// Speed of a disk import: three one-minute sounds laid over four disks, read from real files
// in the order given, first disk first (every piece continues a partial import by appending)
// or last disk first (every later piece is parked in a temporary piece file and copied again).
#include "import/disk_set.h"
#include "import/pack_import.h"
#include "library/raw_file.h"
#include "model/program.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace qorlum;

// Builds one disk set in memory, writes it to real directories and times importing it into an
// empty installation. four_disks makes the set once from a fixed seed, write_disk puts each image
// in its own directory, and import_disks points the drive at those directories in turn. Both disk
// orders import the same data, so their rates can be compared directly.
constexpr std::size_t kMinute = 11025u * 60u;

struct bench_set {
    std::vector<disk_image> disks;
    std::size_t samples = 0;
    std::size_t bytes = 0; // on the disks
};

const bench_set& four_disks() {
    static const bench_set set = [] {
        std::mt19937 gen(3);
        std::uniform_int_distribution<int> step(-5, 5);
        std::vector<disk_sound> sounds;
        descriptor d;
        d.music.emplace();
        bench_set s;
        for (std::uint32_t id = 1; id <= 3; ++id) {
            pack_sound sound{id, std::vector<std::int8_t>(kMinute)};
            int x = 0;
            for (auto& v : sound.samples) {
                // A random walk with steps of at most 5 keeps neighbouring samples close, and the
                // limit of 120 lets each value fit in 8 bits.
                x = std::clamp(x + step(gen), -120, 120);
                v = static_cast<std::int8_t>(x);
            }
            mus_blk m;
            m.id = id;
            m.length = kMinute;
            // The descriptor lists each sound under the same id and length as the samples laid out
            // on the disks.
            d.music->background_music.push_back(m);
            sounds.push_back(disk_sound_of(sound));
            s.samples += kMinute;
        }
        s.disks = *lay_out_disk_set(d, sounds, plan_by_cuts(sounds, even_cuts(sounds, 4)));
        for (const auto& disk : s.disks) {
            for (const auto& f : disk) {
                // Counts every file on the disks, not just the sound data, since the byte rate is
                // reported over this total.
                s.bytes += f.bytes.size();
            }
        }
        return s;
    }();
    return set;
}

void write_disk(const std::filesystem::path& dir, const disk_image& disk) {
    std::filesystem::create_directories(dir);
    for (const disk_file& f : disk) {
        raw_file out = raw_file::create(dir / f.name);
        out.write_all(f.bytes);
    }
}

void import_disks(benchmark::State& state) {
    const bench_set& set = four_disks();
    const bool backwards = state.range(0) != 0;
    // The process id keeps two runs at the same time out of each other's files.
    const auto root = std::filesystem::temp_directory_path() /
                      ("qorlum-disk-bench-" + std::to_string(::getpid()));
    for (std::size_t k = 0; k < set.disks.size(); ++k) {
        write_disk(root / ("disk" + std::to_string(k)), set.disks[k]);
    }
    for (auto _ : state) {
        // Clearing the last pass's installation and setting up a new program stay out of the
        // measured time.
        state.PauseTiming();
        std::filesystem::remove_all(root / "install");
        std::filesystem::create_directories(root / "install");
        program p(root / "install", [] { return std::int32_t{1800000000}; });
        p.load_source.source_kind = source_disk;
        state.ResumeTiming();
        for (std::size_t i = 0; i < set.disks.size(); ++i) {
            // With four disks, backwards gives 3, 2, 1, 0.
            const std::size_t k = backwards ? set.disks.size() - 1 - i : i;
            // Changing the drive's directory plays the part of inserting the next disk; the
            // program and its partial imports live on between disks.
            p.drives.directory[0] = root / ("disk" + std::to_string(k));
            if (begin_import(p)) {
                while (import_step(p)) {
                }
            }
        }
        benchmark::DoNotOptimize(p.background_music.items[2].slot);
    }
    std::filesystem::remove_all(root);
    // The library multiplies this by the iterations before dividing by the time, so the value
    // given is for one pass: 3 * 661500 = 1984500 samples.
    state.counters["samples_per_s"] = benchmark::Counter(
        static_cast<double>(set.samples), benchmark::Counter::kIsIterationInvariantRate);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * set.bytes));
}

BENCHMARK(import_disks)->ArgName("last_disk_first")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
