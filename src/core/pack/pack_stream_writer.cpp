/*
 * Builds a pack by appending to a sink and going back to patch what was not known at first: each
 * item's id and the descriptor. Samples pass through the encoder into a pending buffer, which
 * drain sums and appends in large pieces. The calls run begin_pack, then for each item a begin,
 * its data and an end or drop, and write_descriptor once the descriptor is final.
 */
#include "pack/pack_stream_writer.h"

#include "library/bytes.h"
#include "pack/pack_layout.h"

#include <algorithm>

namespace qorlum {

namespace {

// Stream bytes are written in pieces of about this size.
constexpr std::size_t write_piece = 1 << 16;

std::vector<std::uint8_t> item_head(const item_header& h) {
    std::vector<std::uint8_t> head;
    byte_writer out(head);
    encode_item_header(h, out);
    return head;
}

} // namespace

bool memory_pack_sink::append(std::span<const std::uint8_t> b) {
    bytes.insert(bytes.end(), b.begin(), b.end());
    return true;
}

bool memory_pack_sink::patch(std::uint64_t offset, std::span<const std::uint8_t> b) {
    // Compared by subtraction because offset + b.size() could wrap. With 10 bytes held, a patch of
    // 3 at offset 8 is refused, as only 2 are left.
    if (offset > bytes.size() || b.size() > bytes.size() - offset) {
        return false;
    }
    std::copy(b.begin(), b.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
    return true;
}

bool memory_pack_sink::cut(std::uint64_t size) {
    if (size > bytes.size()) {
        return false;
    }
    bytes.resize(static_cast<std::size_t>(size));
    return true;
}

// The hashes carry on from call to call, so how the samples are split into blocks does not change
// them. A sample of -1 is hashed as the byte 255.
void sample_digest::add(std::span<const std::int8_t> samples) {
    for (std::int8_t s : samples) {
        const auto b = static_cast<std::uint8_t>(s);
        hash32 = (hash32 ^ b) * 16777619u;
        hash64 = (hash64 ^ b) * 1099511628211ull;
    }
}

bool pack_stream_writer::begin_pack(std::uint8_t part_flags, std::size_t descriptor_size) {
    // The header, then zeros where the descriptor and its checksum go once they are known.
    std::vector<std::uint8_t> front(pack_header_size + descriptor_size + 1, 0);
    front[0] = pack_marker;
    front[1] = part_flags;
    // The size is narrowed to 16 bits unchecked, so the caller must bound it first, as build_pack
    // does.
    store_u16(front.data() + 2, static_cast<std::uint16_t>(descriptor_size));
    return write(front);
}

bool pack_stream_writer::write(std::span<const std::uint8_t> bytes) {
    if (!sink_->append(bytes)) {
        return false;
    }
    size_ += bytes.size();
    return true;
}

bool pack_stream_writer::drain() {
    // The checksum is a sum modulo 256 (250 plus 10 gives 4), taken here so that encoded and
    // ready-made streams share it.
    for (std::uint8_t b : pending_) {
        stream_sum_ = static_cast<std::uint8_t>(stream_sum_ + b);
    }
    const bool ok = write(pending_);
    pending_.clear();
    return ok;
}

bool pack_stream_writer::begin_item(std::uint32_t length) {
    // Taken before the header is appended: end_item patches at this offset and drop_item cuts back
    // to it.
    item_start_ = size_;
    item_length_ = length;
    stream_sum_ = checksum({});
    digest_ = {};
    encoder_.emplace(length);
    return write(item_head({0, length, 0}));
}

bool pack_stream_writer::put(std::span<const std::int8_t> samples) {
    digest_.add(samples);
    encoder_->put(samples, pending_);
    // Small sounds stay in the buffer, so a failing sink may show only in end_item.
    return pending_.size() < write_piece || drain();
}

bool pack_stream_writer::begin_encoded_item(std::uint32_t length) {
    const bool ok = begin_item(length);
    encoder_.reset(); // the stream comes whole: nothing to encode or finish
    return ok;
}

bool pack_stream_writer::put_stream(std::span<const std::uint8_t> stream) {
    pending_.insert(pending_.end(), stream.begin(), stream.end());
    return pending_.size() < write_piece || drain();
}

bool pack_stream_writer::end_item(std::uint32_t id) {
    // An engaged encoder marks an item made from samples; after begin_encoded_item there is none.
    if (encoder_) {
        encoder_->finish(pending_);
        encoder_.reset();
    }
    if (!drain()) {
        return false;
    }
    // Read only after drain, which adds the last pending bytes to the sum.
    const std::uint8_t sum[1] = {stream_sum_};
    return write(sum) && sink_->patch(item_start_, item_head({id, item_length_, 0}));
}

bool pack_stream_writer::drop_item() {
    encoder_.reset();
    // Without this, the dropped item's unwritten bytes would end up in the next item's stream.
    pending_.clear();
    if (!sink_->cut(item_start_)) {
        return false;
    }
    size_ = item_start_;
    return true;
}

// The descriptor must have the size given to begin_pack: a longer one would overwrite the first
// item, a shorter one leave the checksum in the wrong place.
bool pack_stream_writer::write_descriptor(std::span<const std::uint8_t> descriptor) {
    std::vector<std::uint8_t> framed(descriptor.begin(), descriptor.end());
    framed.push_back(checksum(descriptor));
    return sink_->patch(pack_header_size, framed);
}

} // namespace qorlum
