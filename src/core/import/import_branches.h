// The two sources of an import behind pack_import.h, and what they share: the pack file
// ("audpck.qor", load source kind 1) and the set of disks (kind 0).
#pragma once

#include "library/raw_file.h"
#include "pack/stream_decoder.h"

#include <filesystem>

namespace qorlum {

struct program;

bool begin_pack_file_import(program& p);
bool pack_file_import_step(program& p);

bool begin_disk_import(program& p);
bool disk_import_step(program& p);

// Decoded samples written to an open output file; `failed` tells a write that failed from a
// checksum that did not hold (both set the decoder's error flag).
class file_sink final : public sample_sink {
public:
    explicit file_sink(raw_file& file) : file_(file) {}
    bool put(std::span<const std::uint8_t> samples) override {
        const bool ok = file_.write_all(samples);
        failed = failed || !ok;
        return ok;
    }
    bool failed = false;

private:
    raw_file& file_;
};

// One step of decoding: up to one block read from the run's input and decoded into its output.
// When the sound ends exactly with the block, its checksum byte is read from the input too.
struct decoded_block {
    std::size_t read = 0; // bytes read into the input block
    decode_result result;
    bool write_failed = false; // the output took not every sample
};
decoded_block decode_next_block(program& p);

// Creates the audio file of a slot for the run and notes that the run wrote it.
raw_file create_run_sound_file(program& p, int slot);

// The sound's file is complete: flushed to the disk before any entry may name it, since a
// state file saved later names it. False when the flush fails.
bool sound_file_done(program& p);

// The decoder has finished the current sound: unless its error flag is set, every entry of the
// three tables with the item header's identity gets the current slot, and the slot is marked in
// use. The import run's observer hears of it either way.
void complete_sound(program& p);

} // namespace qorlum
