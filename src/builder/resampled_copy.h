// The samples of an audio file as its survey read them (mixed, resampled to the pack's rate),
// kept in an unnamed file beside the pack so that the passes that level and convert the sound
// read them back instead of decoding and resampling the file again, the costliest step of a
// long sound. The blocks come back exactly as they went in, bit for bit and block for block,
// so the sound made from the copy is the sound made from the file. Only a file's worth of
// disk is used, never memory; a copy that cannot be written is dropped and the file is read.
#pragma once

#include "spool_file.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

namespace qorlum::builder {

class resampled_copy {
public:
    // An empty copy in `dir`; nothing when no file can be made there.
    static std::shared_ptr<resampled_copy> make(const std::filesystem::path& dir);

    // Appends a block; false (and the copy unusable from then on) when it cannot be written.
    bool add(std::span<const float> block);
    bool usable() const { return usable_; }
    // Lets the file go once the sound is made (its disk is given back).
    void drop() {
        file_ = spool_file();
        usable_ = false;
    }

    // Reads the blocks back in order, from the first.
    class reader {
    public:
        explicit reader(const resampled_copy& copy) : copy_(&copy) {}
        // The next block in `out`, empty at the end; false when the copy cannot be read.
        bool next(std::vector<float>& out);

    private:
        const resampled_copy* copy_;
        std::uint64_t at_ = 0;
    };

private:
    explicit resampled_copy(spool_file file) : file_(std::move(file)) {}
    spool_file file_; // blocks: a 32-bit count of samples, then the samples' bits
    bool usable_ = true;
};

} // namespace qorlum::builder
