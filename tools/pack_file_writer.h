// Writing a pack file as it is made: the header and the descriptor's place first, then each
// sound's item as its samples come, so a pack of any length needs the memory of one block.
//
// The descriptor and each item header are written again once their values are known (the ids
// of the sounds come from their samples); their sizes do not depend on them. Everything goes
// to a temporary file beside the target that is renamed over it only when the whole pack is
// written and flushed: a failed or stopped build leaves no output file and the old one as it
// was.
#pragma once

#include "import/stream_encoder.h"
#include "library/raw_file.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

namespace qorlum::tool {

// What identifies a sound's samples: the 32-bit FNV-1a that is its default id, and a 64-bit
// one that tells two sounds apart when their id and length agree.
struct sample_digest {
    std::uint32_t hash32 = 2166136261u;
    std::uint64_t hash64 = 14695981039346656037ull;
    void add(std::span<const std::int8_t> samples);
};

class pack_file_writer {
public:
    ~pack_file_writer(); // removes the temporary file unless it was committed
    pack_file_writer(pack_file_writer&&) noexcept;
    pack_file_writer& operator=(pack_file_writer&&) = delete;

    // Starts the temporary file with the header and `descriptor_size` bytes held for the
    // descriptor; nothing when it cannot be created.
    static std::optional<pack_file_writer> create(const std::filesystem::path& target,
                                                  std::uint8_t part_flags,
                                                  std::size_t descriptor_size);

    // One item: begin, the samples in blocks, then end (or drop, which takes it out again).
    bool begin_item(std::uint32_t length);
    bool put(std::span<const std::int8_t> samples);
    const sample_digest& digest() const { return digest_; }
    bool end_item(std::uint32_t id);
    bool drop_item();

    // Writes the descriptor in its place, flushes and renames the file over the target.
    bool commit(std::span<const std::uint8_t> descriptor);
    std::uint64_t size() const { return size_; }

private:
    pack_file_writer(std::filesystem::path target, std::filesystem::path temp, raw_file file)
        : target_(std::move(target)), temp_(std::move(temp)), file_(std::move(file)) {}
    bool write(std::span<const std::uint8_t> bytes);
    bool drain();

    std::filesystem::path target_;
    std::filesystem::path temp_;
    raw_file file_;
    std::uint64_t size_ = 0;       // bytes written so far
    std::uint64_t item_start_ = 0; // where the current item's header is
    std::uint32_t item_length_ = 0;
    std::uint8_t stream_sum_ = 0;
    std::vector<std::uint8_t> pending_; // stream bytes not yet written
    sample_digest digest_;
    std::optional<stream_encoder> encoder_;
    bool committed_ = false;
};

} // namespace qorlum::tool
