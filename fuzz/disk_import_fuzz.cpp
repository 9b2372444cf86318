// libFuzzer target: a sound disk set (two sounds split over three disks), damaged as the input
// says, inserted in the order the input says, with days passing between the disks, imported
// step by step as the load dialog does, then the parked work discarded as at exit. The disk in
// the drive is read from memory through the import's byte sources; the parked pieces the
// import writes are files.
//
// Input: a count n of insertions (first byte, 1..8); n bytes, each choosing a disk (low 2 bits)
// and the days before it is read (the next 4 bits); then edits of 4 bytes each: the file
// (disk * 8 + file), a 16-bit position, and an operation (0 truncates the file there, any other
// value is XORed into the byte there).
#include "import/disk_set.h"
#include "import/pack_import.h"
#include "model/disk_parking.h"
#include "model/program.h"
#include "pack/byte_source.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace qorlum;

const std::filesystem::path& work_dir() {
    static const std::filesystem::path dir = [] {
        auto d = std::filesystem::temp_directory_path() /
                 ("qorlum-disk-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(d / "install");
        return d;
    }();
    return dir;
}

std::vector<std::int8_t> samples(std::size_t n, std::uint32_t seed) {
    std::vector<std::int8_t> out;
    int x = 0;
    for (std::size_t i = 0; i < n; ++i) {
        seed = seed * 1664525u + 1013904223u;
        x = std::clamp(x + static_cast<int>(seed >> 28) - 8, -120, 120);
        out.push_back(static_cast<std::int8_t>(x));
    }
    return out;
}

const std::vector<disk_image>& base_set() {
    static const std::vector<disk_image> set = [] {
        const std::vector<pack_sound> sounds = {{11, samples(5000, 1)}, {12, samples(9000, 2)}};
        std::vector<disk_sound> data;
        descriptor d;
        d.messages.emplace();
        d.music.emplace();
        for (const pack_sound& s : sounds) {
            data.push_back(disk_sound_of(s));
        }
        mes_blk m;
        m.id = 11;
        m.length = 5000;
        d.messages->messages.push_back(m);
        mus_blk b;
        b.id = 12;
        b.length = 9000;
        d.music->background_music.push_back(b);
        const std::size_t a = data[0].data.size(), c = data[1].data.size();
        const disk_plan plan = {{{1, c / 3, 2 * c / 3}, {0, 0, a / 2}},
                                {{0, a / 2, a}, {1, 0, c / 3}},
                                {{1, 2 * c / 3, c}}};
        return *lay_out_disk_set(d, data, plan);
    }();
    return set;
}

// The file of the disk in the drive with that name, as a memory source.
opened_source disk_file_source(const disk_image& disk, const std::filesystem::path& name) {
    for (const disk_file& f : disk) {
        if (name == f.name) {
            return {std::make_unique<memory_source>(f.bytes), open_failure::none};
        }
    }
    return {nullptr, open_failure::not_found};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    std::vector<disk_image> disks = base_set();
    const std::size_t n = 1 + data[0] % 8;
    if (size < 1 + n) {
        return 0;
    }
    for (std::size_t e = 1 + n; e + 4 <= size; e += 4) {
        disk_image& disk = disks[(data[e] >> 3) % disks.size()];
        std::vector<std::uint8_t>& bytes = disk[(data[e] & 7) % disk.size()].bytes;
        const std::size_t at = (data[e + 1] | (data[e + 2] << 8)) % (bytes.size() + 1);
        if (data[e + 3] == 0) {
            bytes.resize(at);
        } else if (at < bytes.size()) {
            bytes[at] ^= data[e + 3];
        }
    }

    const auto& dir = work_dir();
    std::int32_t now = 1800000000;
    program p(dir / "install", [&now] { return now; });
    const std::filesystem::path drive = dir / "drive";
    p.drives.directory[0] = drive;
    p.load_source.source_kind = source_disk;
    const disk_image* inserted = nullptr;
    p.import.open_source = [&](const std::filesystem::path& path) {
        return path.parent_path() == drive ? disk_file_source(*inserted, path.filename())
                                           : open_file_source(path);
    };
    for (std::size_t k = 0; k < n; ++k) {
        now += static_cast<std::int32_t>((data[1 + k] >> 2) & 15) * 86400;
        inserted = &disks[(data[1 + k] & 3) % disks.size()];
        p.update_clock();
        if (begin_import(p)) {
            // 30 files of a few blocks each at most: a run this long does not end.
            for (int steps = 0; import_step(p); ++steps) {
                if (steps > 1 << 16) {
                    __builtin_trap();
                }
            }
        }
    }
    close_import_files(p);
    discard_parked_work(p);
    for (int slot = 0; slot < slot_count; ++slot) {
        if (p.store.flags(slot) & slot_in_use) {
            p.store.delete_file(slot);
        }
    }
    return 0;
}
