/*
 * Builds a pack front to back in a temporary file, then renames it over the target. Each item runs
 * begin_item, put calls, then end_item or drop_item; samples pass through the encoder into
 * pending_, and drain sums and writes those bytes. size_ marks the end of the file, so a step that
 * seeks back to fill in an item header must return there before the next item starts.
 */
#include "pack_file_writer.h"

#include "import/pack_layout.h"
#include "library/bytes.h"
#include "library/replaced_file.h"

#include <cstdio>

namespace qorlum::tool {

namespace {

// Stream bytes are written in pieces of about this size.
constexpr std::size_t write_piece = 1 << 16;

} // namespace

// FNV-1a over each sample's byte: xor first, then a multiply that wraps. The cast makes -1 enter
// as 255, not as a sign-extended word. State carries over between calls, so splitting the samples
// into blocks does not change the result.
void sample_digest::add(std::span<const std::int8_t> samples) {
    for (std::int8_t s : samples) {
        const auto b = static_cast<std::uint8_t>(s);
        hash32 = (hash32 ^ b) * 16777619u;
        hash64 = (hash64 ^ b) * 1099511628211ull;
    }
}

pack_file_writer::pack_file_writer(pack_file_writer&& o) noexcept
    : target_(std::move(o.target_)), temp_(std::move(o.temp_)), file_(std::move(o.file_)),
      size_(o.size_), item_start_(o.item_start_), item_length_(o.item_length_),
      stream_sum_(o.stream_sum_), pending_(std::move(o.pending_)), digest_(o.digest_),
      encoder_(std::move(o.encoder_)), committed_(o.committed_) {
    o.committed_ = true; // the moved-from writer owns no file
}

pack_file_writer::~pack_file_writer() {
    if (!committed_) {
        file_.close();
        remove_file(temp_);
    }
}

std::optional<pack_file_writer> pack_file_writer::create(const std::filesystem::path& target,
                                                         std::uint8_t part_flags,
                                                         std::size_t descriptor_size) {
    std::filesystem::path temp = target;
    temp += ".part";
    temp = per_process_name(temp);
    raw_file f = raw_file::create(temp);
    if (!f) {
        return std::nullopt;
    }
    // From here w owns the temporary file: an early return lets its destructor remove it, while
    // returning w hands that duty on.
    pack_file_writer w(target, temp, std::move(f));
    // The header, then zeros where the descriptor and its checksum go once they are known.
    std::vector<std::uint8_t> front(pack_header_size + descriptor_size + 1, 0);
    front[0] = pack_marker;
    front[1] = part_flags;
    store_u16(front.data() + 2, static_cast<std::uint16_t>(descriptor_size));
    if (!w.write(front)) {
        return std::nullopt;
    }
    return w;
}

bool pack_file_writer::write(std::span<const std::uint8_t> bytes) {
    if (!file_.write_all(bytes)) {
        return false;
    }
    // Only appends come through here. Rewrites of earlier bytes call file_.write_all directly, so
    // size_ stays the end of the file.
    size_ += bytes.size();
    return true;
}

bool pack_file_writer::drain() {
    for (std::uint8_t b : pending_) {
        stream_sum_ = static_cast<std::uint8_t>(stream_sum_ + b);
    }
    const bool ok = write(pending_);
    pending_.clear();
    return ok;
}

bool pack_file_writer::begin_item(std::uint32_t length) {
    item_start_ = size_;
    item_length_ = length;
    stream_sum_ = checksum({});
    digest_ = {};
    encoder_.emplace(length);
    std::vector<std::uint8_t> head;
    byte_writer out(head);
    encode_item_header({0, length, 0}, out);
    return write(head);
}

bool pack_file_writer::put(std::span<const std::int8_t> samples) {
    digest_.add(samples);
    encoder_->put(samples, pending_);
    return pending_.size() < write_piece || drain();
}

bool pack_file_writer::end_item(std::uint32_t id) {
    encoder_->finish(pending_);
    encoder_.reset();
    if (!drain()) {
        return false;
    }
    // Read only after the drain above, which adds the encoder's last bytes to the sum.
    const std::uint8_t sum[1] = {stream_sum_};
    if (!write(sum)) {
        return false;
    }
    std::vector<std::uint8_t> head;
    byte_writer out(head);
    encode_item_header({id, item_length_, 0}, out);
    return file_.seek(static_cast<std::int64_t>(item_start_)) && file_.write_all(head) &&
           file_.seek(static_cast<std::int64_t>(size_));
}

bool pack_file_writer::drop_item() {
    encoder_.reset();
    pending_.clear();
    std::error_code ec;
    std::filesystem::resize_file(temp_, item_start_, ec);
    if (ec) {
        return false;
    }
    size_ = item_start_;
    // Cutting the file by its path does not move the open file's position, so it is set back to
    // the new end.
    return file_.seek(static_cast<std::int64_t>(size_));
}

bool pack_file_writer::commit(std::span<const std::uint8_t> descriptor) {
    std::vector<std::uint8_t> framed(descriptor.begin(), descriptor.end());
    framed.push_back(checksum(descriptor));
    if (!file_.seek(static_cast<std::int64_t>(pack_header_size)) || !file_.write_all(framed) ||
        !file_.sync()) {
        return false;
    }
    file_.close();
    if (std::rename(temp_.c_str(), target_.c_str()) != 0) {
        return false;
    }
    // The rename has used up the temporary name, so the destructor has nothing left to remove. A
    // false from the directory flush below comes with the new pack already in place.
    committed_ = true;
    const auto dir = target_.parent_path();
    return sync_directory(dir.empty() ? std::filesystem::path(".") : dir);
}

} // namespace qorlum::tool
