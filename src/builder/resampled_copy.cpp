/*
 * Spools sample blocks to an anonymous file as length-prefixed records and reads them back in
 * order, each reader keeping its own offset.
 */
#include "resampled_copy.h"

#include <cstring>

namespace qorlum::builder {

std::shared_ptr<resampled_copy> resampled_copy::make(const std::filesystem::path& dir) {
    auto file = spool_file::anonymous(dir);
    if (!file) {
        return nullptr;
    }
    return std::shared_ptr<resampled_copy>(new resampled_copy(std::move(*file)));
}

bool resampled_copy::add(std::span<const float> block) {
    if (!usable_) {
        return false;
    }
    // In this process's own byte order: the file never leaves it.
    std::vector<std::uint8_t> bytes(4 + block.size() * sizeof(float));
    const auto count = static_cast<std::uint32_t>(block.size());
    std::memcpy(bytes.data(), &count, 4);
    std::memcpy(bytes.data() + 4, block.data(), block.size() * sizeof(float));
    // One failed write ends the copy for good, since a partial record could misplace those after
    // it.
    usable_ = file_.append(bytes);
    return usable_;
}

bool resampled_copy::reader::next(std::vector<float>& out) {
    out.clear();
    if (at_ >= copy_->file_.size()) {
        return true;
    }
    std::uint8_t head[4];
    if (copy_->file_.read_at(at_, head) != 4) {
        return false;
    }
    std::uint32_t count = 0;
    std::memcpy(&count, head, 4);
    const std::size_t size = static_cast<std::size_t>(count) * sizeof(float);
    // Tested before the resize, so a bad count cannot cause a huge allocation: at offset 0 of a
    // 24-byte file, 5 samples (20 bytes) pass and 6 fail.
    if (size > copy_->file_.size() - at_ - 4) {
        return false;
    }
    out.resize(count);
    if (copy_->file_.read_at(at_ + 4, {reinterpret_cast<std::uint8_t*>(out.data()), size}) !=
        size) {
        out.clear();
        return false;
    }
    at_ += 4 + size;
    return true;
}

} // namespace qorlum::builder
