// Shared helpers of the import tests: a temporary directory per test, files of bytes, packs
// framed from hand-made descriptors and items, and the recorded speech fixture.
#pragma once

#include "temp_dir.h"

#include "model/program.h"
#include "pack/descriptor.h"
#include "pack/pack_writer.h"
#include "pack/stream_decoder.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace qorlum::test {

using bytes = std::vector<std::uint8_t>;

void write_file(const std::filesystem::path& path, std::span<const std::uint8_t> content);
bytes read_file(const std::filesystem::path& path);
// Every regular file directly in dir, by name, with its bytes.
std::map<std::string, bytes> files_in(const std::filesystem::path& dir);

// Decoded samples collected in memory.
class memory_sink final : public sample_sink {
public:
    bool put(std::span<const std::uint8_t> samples) override {
        data.insert(data.end(), samples.begin(), samples.end());
        return true;
    }
    bytes data;
};

// The header, descriptor and checksum of a pack, with `items` appended as they stand.
bytes frame_pack(std::uint8_t part_flags, std::span<const std::uint8_t> descriptor_bytes,
                 std::span<const std::uint8_t> items = {});
// One audio item of `sound`, encoded.
bytes audio_item(const pack_sound& sound);
// A sound of noise for every distinct sound (id and length) the descriptor's lists name, so a
// pack of them carries everything it names.
std::vector<pack_sound> sounds_of(const descriptor& d);
// The audio items of sounds_of(d), encoded one after another.
bytes items_of(const descriptor& d);

// Signed 8-bit speech at 11025 per second ("Thank you for holding."), from tests/data.
std::vector<std::int8_t> speech_samples();
// Deterministic noise over the whole 8-bit range.
std::vector<std::int8_t> random_samples(std::size_t n, std::uint32_t seed);

// Entries as a pack gives them (slot -1, override 0).
mes_blk message(std::uint32_t id, std::uint32_t length, const std::string& name = "Message");
mus_blk music(std::uint32_t id, std::uint32_t length);

// A program over dir whose clock stands at `now`, loading packs from pack files.
struct pack_program {
    explicit pack_program(const std::filesystem::path& dir, std::int32_t now = 1800000000);
    program p;
};

// begin_import and then import_step until it returns false. False when the import was refused
// (at the start, or by the check of the whole pack that runs in the first steps) or stopped;
// p.import.error then says why.
bool import_all(program& p);
// begin_import, then the steps that check the whole pack: true when the pack passed and its
// descriptor is applied, so the next step starts the first sound.
bool begin_checked(program& p);

bytes bytes_of(std::span<const std::int8_t> samples);

} // namespace qorlum::test
