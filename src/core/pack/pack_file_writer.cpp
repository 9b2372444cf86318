/*
 * Builds a pack in a temporary file and moves it over the target in one rename. create must come
 * first and commit last; between them the items pass through the stream writer into file_sink,
 * which keeps its own size so that writing can resume at the end after a patch or a cut.
 */
#include "pack/pack_file_writer.h"

#include "library/replaced_file.h"

#include <cstdio>
#include <system_error>

namespace qorlum {

// The temporary file; a patch goes back to the end of the file after it.
class pack_file_writer::file_sink final : public pack_sink {
public:
    file_sink(std::filesystem::path temp, raw_file file)
        : temp(std::move(temp)), file(std::move(file)) {}

    bool append(std::span<const std::uint8_t> bytes) override {
        if (!file.write_all(bytes)) {
            return false;
        }
        size += bytes.size();
        return true;
    }
    // `size` does not change, so the patched range must lie within bytes already appended. With
    // size 5000, patching 100 bytes at offset 4 leaves the position at 104, and the last seek
    // returns it to 5000.
    bool patch(std::uint64_t offset, std::span<const std::uint8_t> bytes) override {
        return file.seek(static_cast<std::int64_t>(offset)) && file.write_all(bytes) &&
               file.seek(static_cast<std::int64_t>(size));
    }
    bool cut(std::uint64_t to) override {
        std::error_code ec;
        std::filesystem::resize_file(temp, to, ec);
        if (ec) {
            return false;
        }
        size = to;
        // Resizing by path does not move the open file's position; without this seek the next
        // append would leave a gap after the cut.
        return file.seek(static_cast<std::int64_t>(size));
    }

    std::filesystem::path temp;
    raw_file file;
    std::uint64_t size = 0;
};

// The stream writer refers to *sink_, so sink_ must be declared before writer_. The sink lives on
// the heap, which keeps that reference good when this object is moved.
pack_file_writer::pack_file_writer(std::filesystem::path target, std::unique_ptr<file_sink> sink)
    : target_(std::move(target)), sink_(std::move(sink)),
      writer_(std::make_unique<pack_stream_writer>(*sink_)) {}

pack_file_writer::pack_file_writer(pack_file_writer&& o) noexcept
    : target_(std::move(o.target_)), sink_(std::move(o.sink_)), writer_(std::move(o.writer_)),
      committed_(o.committed_) {
    o.committed_ = true; // the moved-from writer owns no file
}

pack_file_writer::~pack_file_writer() {
    if (!committed_) {
        sink_->file.close();
        remove_file(sink_->temp);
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
    pack_file_writer w(target, std::make_unique<file_sink>(temp, std::move(f)));
    // On failure `w` is destroyed uncommitted, which removes the temporary file.
    if (!w.writer_->begin_pack(part_flags, descriptor_size)) {
        return std::nullopt;
    }
    return w;
}

bool pack_file_writer::commit(std::span<const std::uint8_t> descriptor) {
    // Synced before the rename, so the target name is not given to data still waiting to be
    // written.
    if (!writer_->write_descriptor(descriptor) || !sink_->file.sync()) {
        return false;
    }
    sink_->file.close();
    if (std::rename(sink_->temp.c_str(), target_.c_str()) != 0) {
        return false;
    }
    // Set once the rename has succeeded, since the temporary name is gone. If the directory sync
    // below fails, commit returns false although the target is already replaced.
    committed_ = true;
    const auto dir = target_.parent_path();
    return sync_directory(dir.empty() ? std::filesystem::path(".") : dir);
}

} // namespace qorlum
