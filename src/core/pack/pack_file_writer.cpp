#include "pack/pack_file_writer.h"

namespace qorlum {

// The staged file; a patch is a positioned write, so appends go on at the end after it.
class pack_file_writer::file_sink final : public pack_sink {
public:
    explicit file_sink(staged_file file) : file(std::move(file)) {}

    bool append(std::span<const std::uint8_t> bytes) override { return file.append(bytes); }
    bool patch(std::uint64_t offset, std::span<const std::uint8_t> bytes) override {
        return file.write_at(offset, bytes);
    }
    bool cut(std::uint64_t to) override { return file.truncate(to); }

    staged_file file;
};

pack_file_writer::pack_file_writer(std::unique_ptr<file_sink> sink)
    : sink_(std::move(sink)), writer_(std::make_unique<pack_stream_writer>(*sink_)) {}

pack_file_writer::pack_file_writer(pack_file_writer&& o) noexcept = default;

// The staged file goes with the sink unless it was committed.
pack_file_writer::~pack_file_writer() = default;

std::optional<pack_file_writer> pack_file_writer::create(const std::filesystem::path& target,
                                                         std::uint8_t part_flags,
                                                         std::size_t descriptor_size) {
    std::filesystem::path temp = target;
    temp += ".part";
    auto f = staged_file::create(target, per_process_name(temp));
    if (!f) {
        return std::nullopt;
    }
    pack_file_writer w(std::make_unique<file_sink>(std::move(*f)));
    if (!w.writer_->begin_pack(part_flags, descriptor_size)) {
        return std::nullopt;
    }
    return w;
}

bool pack_file_writer::commit(std::span<const std::uint8_t> descriptor) {
    return writer_->write_descriptor(descriptor) && sink_->file.commit();
}

} // namespace qorlum
