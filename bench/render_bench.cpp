// Programme rendering of a full installation (48 messages, 8 background and 6 linked musics)
// through the buffer fill, in samples per second, and the players' render path alone. Neither
// may allocate, event steps that open and close audio files included: each benchmark fails if
// it does.
#include "library/raw_file.h"
#include "model/program.h"
#include "playback/players.h"
#include "playback/sequencer.h"

#include <benchmark/benchmark.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

namespace {

// Measures rendering while counting heap allocations through replaced global operators new and
// delete. full_installation fills a temporary directory and a program with sounds, and both
// benchmarks render from it into a fixed array. BM_render_programme compares the counter before
// and after its whole loop, while BM_players_render adds up the differences around the render
// calls alone, because it restarts a message between them. Set-up allocates freely, so the counter
// is read only after it.
std::atomic<long> allocations{0};

} // namespace

// Counts every allocation, so the benchmark can tell that the render path makes none.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
    // Relaxed order is enough, since only the total matters and no other data is published through
    // it.
    allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would look like a failed allocation, while operator new
    // must return a valid pointer for size zero.
    if (void* p = std::malloc(n == 0 ? 1 : n)) {
        return p;
    }
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
// The sized form needs replacing too, so that memory from malloc goes back through free whichever
// form the compiler calls.
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

using namespace qorlum;

constexpr std::int32_t bench_now = 1700000007;
constexpr std::uint32_t music_samples = 30 * 11025;

void write_sound(program& p, int slot, std::size_t n) {
    std::vector<std::uint8_t> bytes(n);
    for (std::size_t i = 0; i < n; ++i) {
        // Because 37 is odd, the pattern runs through all 256 byte values before it repeats, and
        // the slot number shifts it so that sounds differ. In slot 2 it begins 2, 39, 76.
        bytes[i] = static_cast<std::uint8_t>((i * 37 + static_cast<std::size_t>(slot)) & 0xFF);
    }
    raw_file f = p.store.create_sound_file(slot);
    f.write_all(bytes);
    p.store.mark_in_use(slot);
}

mus_blk music_record(int slot, std::uint8_t repeats) {
    mus_blk r;
    r.id = static_cast<std::uint32_t>(slot);
    r.slot = static_cast<std::int16_t>(slot);
    r.length = music_samples;
    r.loop_start = 11025;
    // Half of the 30 second sound, so the play length differs from the file length.
    r.play_length = 15 * 11025;
    r.repeat_count = repeats;
    r.duck_index = -8;
    return r;
}

struct full_installation {
    // Must stay declared before p: members are initialised in this order, and p is built from dir.
    std::filesystem::path dir;
    program p;

    full_installation() : dir(make_dir()), p(dir, [] { return bench_now; }) {
        int slot = 0;
        for (int i = 0; i < 48; ++i, ++slot) {
            // Lengths cycle through 15, 20, 25 and 30 seconds; message 6 gets 25 seconds, or
            // 275625 samples.
            const std::uint32_t length = (15 + static_cast<std::uint32_t>(i % 4) * 5) * 11025;
            write_sound(p, slot, length);
            mes_blk& r = p.messages.items[static_cast<std::size_t>(i)];
            r.id = static_cast<std::uint32_t>(i);
            r.slot = static_cast<std::int16_t>(slot);
            r.length = length;
            r.importance = static_cast<std::uint8_t>(20 + 15 * (i % 6));
            // Mostly keep the music; some bring a linked music, some play without.
            r.music_link = i % 8 == 3 ? static_cast<std::int8_t>(i % 6) : i % 8 == 5 ? -4 : -1;
        }
        p.messages.count = 48;
        // The slot number runs on across the three lists: messages take 0 to 47, background music
        // 48 to 55 and linked music 56 to 61.
        for (int i = 0; i < 8; ++i, ++slot) {
            write_sound(p, slot, music_samples);
            p.background_music.items[static_cast<std::size_t>(i)] = music_record(slot, 2);
        }
        p.background_music.count = 8;
        for (int i = 0; i < 6; ++i, ++slot) {
            write_sound(p, slot, music_samples);
            p.linked_music.items[static_cast<std::size_t>(i)] = music_record(slot, 1);
        }
        p.linked_music.count = 6;
    }
    ~full_installation() {
        // The error code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    static std::filesystem::path make_dir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "qorlum-bench-XXXXXX");
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        return pattern;
    }
};

void BM_render_programme(benchmark::State& state) {
    full_installation inst;
    playback_start(inst.p);
    std::array<std::int16_t, fill_samples> buffer{};
    long steps = 0;
    // A lambda without captures can serve as a plain function pointer, so the step counter travels
    // through the context pointer.
    inst.p.sequencer.observer = [](void* context, const sequencer_event&) {
        ++*static_cast<long*>(context);
    };
    inst.p.sequencer.observer_context = &steps;
    // Read after playback_start and the observer set-up, so only what happens from here to the end
    // of the loop counts.
    const long allocations_before = allocations.load();
    for (auto _ : state) {
        buffer_fill(inst.p, buffer);
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    if (allocations.load() != allocations_before) {
        state.SkipWithError("the buffer fill allocated memory");
    }
    state.SetItemsProcessed(state.iterations() * fill_samples);
    state.counters["event_steps"] = static_cast<double>(steps);
    // Seconds of sound rendered per second of running time; 1 would just keep up with playback.
    state.counters["realtime_factor"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * fill_samples / 11025.0,
                           benchmark::Counter::kIsRate);
}
BENCHMARK(BM_render_programme)->Unit(benchmark::kMicrosecond);

// Music with a loop shorter than a buffer and a message mixed over it: the render path alone.
void BM_players_render(benchmark::State& state) {
    full_installation inst;
    // A copy, so the shortened loop leaves the installation's own record as it was.
    mus_blk music = inst.p.background_music.items[0];
    music.loop_start = 1000;
    music.length = 3000;
    music_open(inst.p, music);
    music_fade(inst.p, 513, 8820);
    std::array<std::int16_t, fill_samples> buffer{};
    long allocated = 0;
    for (auto _ : state) {
        // Once the voice has no file, the message starts again, so voice_add keeps having
        // something to mix. The restart is neither timed nor counted, as the counter is read after
        // it.
        if (!inst.p.voice.file) {
            state.PauseTiming();
            voice_start(inst.p, inst.p.messages.items[0]);
            state.ResumeTiming();
        }
        const long before = allocations.load();
        music_render(inst.p, buffer);
        voice_add(inst.p, buffer);
        allocated += allocations.load() - before;
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    if (allocated != 0) {
        state.SkipWithError("the players allocated memory while rendering");
    }
    state.SetItemsProcessed(state.iterations() * fill_samples);
}
BENCHMARK(BM_players_render)->Unit(benchmark::kMicrosecond);

} // namespace
