// The one writer of pack files: the header and the descriptor's place first, then each sound's
// item as its samples come, so a pack of any length needs the memory of one block. The pack
// builder streams into a file through it (pack_file_writer.h); build_pack (pack_writer.h) and
// the tests make packs in memory through it.
//
// The descriptor and each item header are written again once their values are known (the ids
// of the sounds come from their samples); their sizes do not depend on them. Where the bytes
// go is a pack_sink the caller owns and keeps alive as long as the writer.
#pragma once

#include "pack/stream_encoder.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace qorlum {

// Where a pack's bytes go: appended at its end, written again over bytes already there, or cut
// back to a size. Each says false when it failed.
class pack_sink {
public:
    virtual ~pack_sink() = default;
    virtual bool append(std::span<const std::uint8_t> bytes) = 0;
    virtual bool patch(std::uint64_t offset, std::span<const std::uint8_t> bytes) = 0;
    virtual bool cut(std::uint64_t size) = 0;
};

// A pack in memory.
class memory_pack_sink final : public pack_sink {
public:
    bool append(std::span<const std::uint8_t> bytes) override;
    bool patch(std::uint64_t offset, std::span<const std::uint8_t> bytes) override;
    bool cut(std::uint64_t size) override;
    std::vector<std::uint8_t> bytes;
};

// What identifies a sound's samples: the 32-bit FNV-1a that is its default id, and a 64-bit
// one that tells two sounds apart when their id and length agree.
struct sample_digest {
    std::uint32_t hash32 = 2166136261u;
    std::uint64_t hash64 = 14695981039346656037ull;
    void add(std::span<const std::int8_t> samples);
};

class pack_stream_writer {
public:
    // Items appended to `sink`, which holds `size` bytes already.
    explicit pack_stream_writer(pack_sink& sink, std::uint64_t size = 0)
        : sink_(&sink), size_(size) {}

    // The header and `descriptor_size` zero bytes held for the descriptor and its checksum.
    bool begin_pack(std::uint8_t part_flags, std::size_t descriptor_size);

    // One item: begin, the samples in blocks, then end (or drop, which takes it out again).
    bool begin_item(std::uint32_t length);
    bool put(std::span<const std::int8_t> samples);
    const sample_digest& digest() const { return digest_; }
    bool end_item(std::uint32_t id);
    bool drop_item();

    // An item whose stream was encoded before (a built sound kept aside): begin it, hand over
    // the stream bytes in pieces as stream_encoder made them, then end_item. Its digest is the
    // caller's to know.
    bool begin_encoded_item(std::uint32_t length);
    bool put_stream(std::span<const std::uint8_t> stream);

    // The descriptor and its checksum byte in the place begin_pack held.
    bool write_descriptor(std::span<const std::uint8_t> descriptor);
    std::uint64_t size() const { return size_; }

private:
    bool write(std::span<const std::uint8_t> bytes);
    bool drain();

    pack_sink* sink_;
    std::uint64_t size_ = 0;       // bytes written so far
    std::uint64_t item_start_ = 0; // where the current item's header is
    std::uint32_t item_length_ = 0;
    std::uint8_t stream_sum_ = 0;
    std::vector<std::uint8_t> pending_; // stream bytes not yet written
    sample_digest digest_;
    std::optional<stream_encoder> encoder_;
};

} // namespace qorlum
