// Writing a pack file as it is made, through the pack's one writer (pack_stream_writer.h).
// Everything goes to a staged file beside the target (library/staged_file.h) that is renamed
// over it only when the whole pack is written and flushed: a failed or stopped build leaves no
// output file and the old one as it was.
#pragma once

#include "library/staged_file.h"
#include "pack/pack_stream_writer.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>

namespace qorlum {

class pack_file_writer {
public:
    ~pack_file_writer(); // removes the staged file unless it was committed
    pack_file_writer(pack_file_writer&&) noexcept;
    pack_file_writer& operator=(pack_file_writer&&) = delete;

    // Starts the temporary file with the header and `descriptor_size` bytes held for the
    // descriptor; nothing when it cannot be created.
    static std::optional<pack_file_writer> create(const std::filesystem::path& target,
                                                  std::uint8_t part_flags,
                                                  std::size_t descriptor_size);

    // One item: begin, the samples in blocks, then end (or drop, which takes it out again).
    bool begin_item(std::uint32_t length) { return writer_->begin_item(length); }
    bool put(std::span<const std::int8_t> samples) { return writer_->put(samples); }
    const sample_digest& digest() const { return writer_->digest(); }
    bool end_item(std::uint32_t id) { return writer_->end_item(id); }
    bool drop_item() { return writer_->drop_item(); }
    // An item from a stream encoded before (pack_stream_writer::begin_encoded_item).
    bool begin_encoded_item(std::uint32_t length) { return writer_->begin_encoded_item(length); }
    bool put_stream(std::span<const std::uint8_t> stream) { return writer_->put_stream(stream); }

    // Writes the descriptor in its place, flushes and renames the file over the target.
    bool commit(std::span<const std::uint8_t> descriptor);
    std::uint64_t size() const { return writer_->size(); }

    class file_sink;

private:
    explicit pack_file_writer(std::unique_ptr<file_sink> sink);

    std::unique_ptr<file_sink> sink_;
    std::unique_ptr<pack_stream_writer> writer_; // writes into *sink_
};

} // namespace qorlum
