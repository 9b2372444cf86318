// libFuzzer target: any bytes as the tables of an installation (message, background and linked
// music records, byte for byte), the clock, and the content of the audio files they name, then
// playback start and buffer fills with the clock moving on. Whatever the records hold, the
// programme must keep rendering.
#include "library/raw_file.h"
#include "library/records.h"
#include "model/program.h"
#include "playback/players.h"
#include "playback/sequencer.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <unistd.h>

namespace {

using namespace qorlum;

constexpr int audio_slots = 8; // records name slots -2..7 so that many of them have audio

const std::filesystem::path& work_dir() {
    static const std::filesystem::path dir = [] {
        auto d = std::filesystem::temp_directory_path() /
                 ("qorlum-programme-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(d);
        return d;
    }();
    return dir;
}

struct input_reader {
    std::span<const std::uint8_t> rest;

    std::uint8_t byte() {
        if (rest.empty()) {
            return 0;
        }
        std::uint8_t b = rest[0];
        rest = rest.subspan(1);
        return b;
    }
    template <std::size_t N> bool take(std::array<std::uint8_t, N>& out) {
        if (rest.size() < N) {
            return false;
        }
        std::copy_n(rest.begin(), N, out.begin());
        rest = rest.subspan(N);
        return true;
    }
};

template <class T> void fold_slot(T& r) {
    r.slot = static_cast<std::int16_t>(static_cast<std::uint16_t>(r.slot) % (audio_slots + 2) - 2);
}

template <class T, std::size_t N, class Decode>
void read_table(input_reader& in, blklist<T>& table, Decode decode) {
    const int wanted = in.byte() % (table.capacity + 1);
    std::array<std::uint8_t, N> bytes{};
    for (table.count = 0; table.count < wanted && in.take(bytes); ++table.count) {
        T r = decode(std::span<const std::uint8_t, N>(bytes));
        fold_slot(r);
        table.items[static_cast<std::size_t>(table.count)] = r;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    input_reader in{{data, size}};
    std::uint32_t t = 0;
    for (int i = 0; i < 4; ++i) {
        t = t << 8 | in.byte();
    }
    const auto now = static_cast<std::int32_t>(t);
    const auto& dir = work_dir();
    program p(dir, [now] { return now; });
    read_table<mes_blk, mes_blk_size>(in, p.messages, decode_mes_blk);
    read_table<mus_blk, mus_blk_size>(in, p.background_music, decode_mus_blk);
    read_table<mus_blk, mus_blk_size>(in, p.linked_music, decode_mus_blk);

    // The rest is audio: slot k gets every eighth byte from offset k; an empty one has no file.
    for (int slot = 0; slot < audio_slots; ++slot) {
        std::vector<std::uint8_t> audio;
        for (std::size_t i = static_cast<std::size_t>(slot); i < in.rest.size(); i += audio_slots) {
            audio.push_back(in.rest[i]);
        }
        remove_file(p.store.path_of(slot));
        if (!audio.empty()) {
            raw_file f = p.store.create_sound_file(slot);
            f.write_all(audio);
            p.store.mark_in_use(slot);
        }
    }

    playback_start(p);
    std::array<std::int16_t, fill_samples> buffer{};
    for (int fill = 0; fill < 256; ++fill) {
        clock_update(p.clock, add_wrapping(now, fill * fill_samples / 11025));
        buffer_fill(p, buffer);
    }
    close_players(p);
    return 0;
}
