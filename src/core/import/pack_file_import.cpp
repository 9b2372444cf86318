// The pack-file branch of the import (load source kind 1): "audpck.qor" in the working
// directory, else in `source_directory`. The descriptor is checked whole before any table
// changes; then each audio item is decoded into a fresh audio file, one block per step.
#include "import/descriptor.h"
#include "import/import_branches.h"
#include "import/import_rollback.h"
#include "import/list_apply.h"
#include "import/pack_import.h"
#include "import/pack_layout.h"
#include "program.h"

#include <optional>
#include <system_error>

namespace qorlum {

namespace {

// The second place tried: source_directory, a separator unless it ends in one ('/', or the
// '\\' of a directory typed the old way), then the pack file's name. A relative directory is
// taken from the working directory; the text is only ever used as a path.
std::filesystem::path source_directory_pack(const program& p) {
    std::string dir = text_of(p.load_source.source_directory);
    if (!dir.empty() && dir.back() == '\\') {
        dir.back() = '/';
    } else if (dir.empty() || dir.back() != '/') {
        dir.push_back('/');
    }
    const std::filesystem::path path = dir + pack_file_name;
    return path.is_absolute() ? path : p.directory() / path;
}

raw_file open_pack(const program& p) {
    if (!p.import.pack_path.empty()) {
        return raw_file::open_read(p.import.pack_path);
    }
    raw_file f = raw_file::open_read(p.file(pack_file_name));
    if (!f) {
        f = raw_file::open_read(source_directory_pack(p));
    }
    return f;
}

bool remove_existing(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::remove(path, ec);
}

// The pack is finished or cannot go on: the files are closed and the pack file goes.
bool end_pack(program& p) {
    close_import_files(p);
    delete_pack_file(p);
    return false;
}

enum class item_start { started, pack_ended, write_failed };

// Between items: reads the next item header and creates the audio file of a free slot. No free
// slot ends the pack as its end does; a file that cannot be created is a write that failed.
item_start start_item(program& p) {
    import_run& run = p.import;
    std::uint8_t head[item_header_size];
    if (run.input.read(head) != item_header_size) {
        return item_start::pack_ended;
    }
    run.header = decode_item_header(head);
    run.slot = p.store.find_free_slot();
    if (run.slot < 0) {
        return item_start::pack_ended;
    }
    run.output = create_run_sound_file(p, run.slot);
    if (!run.output) {
        return item_start::write_failed;
    }
    run.mode = output_mode::decode;
    run.decoder = start_state(run.header.length);
    return item_start::started;
}

} // namespace

bool begin_pack_file_import(program& p) {
    import_run& run = p.import;
    raw_file f = open_pack(p);
    if (!f) {
        return false;
    }
    std::uint8_t head[pack_header_size];
    if (f.read(head) != pack_header_size) {
        return false;
    }
    const pack_header h = decode_pack_header(head);
    if (!valid_descriptor_length(h) || h.marker != pack_marker) {
        return false;
    }
    const auto n = static_cast<std::size_t>(h.descriptor_length);
    auto block = std::span<std::uint8_t>(run.in_block).first(n + 1);
    if (f.read(block) != n + 1 || block[n] != checksum(block.first(n))) {
        return false;
    }
    // Checked whole before anything changes: a descriptor that does not lie inside its n bytes
    // is rejected like a damaged one.
    const auto d = parse_descriptor(block.first(n), h.part_flags);
    if (!d) {
        return false;
    }
    take_import_snapshot(p);
    apply_descriptor(p, *d);
    run.input = std::move(f);
    run.output.close();
    return true;
}

bool pack_file_import_step(program& p) {
    import_run& run = p.import;
    if (!run.input) {
        return false;
    }
    if (!run.output) {
        switch (start_item(p)) {
        case item_start::started:
            break;
        case item_start::pack_ended:
            return end_pack(p);
        case item_start::write_failed:
            return roll_back_import(p); // the pack stays for a retry
        }
    }
    const auto [got, r, write_failed] = decode_next_block(p);
    if (write_failed) {
        return roll_back_import(p);
    }
    if (r.complete) {
        if (r.used < got) {
            run.input.seek_relative(-static_cast<std::int64_t>(got - r.used));
        }
        if (!sound_file_done(p)) {
            return roll_back_import(p);
        }
        complete_sound(p);
        return true;
    }
    if (got == import_block_size) {
        return true;
    }
    // The pack ended inside a sound: its entries keep waiting.
    return end_pack(p);
}

void delete_pack_file(program& p) {
    if (!p.import.pack_path.empty()) {
        remove_existing(p.import.pack_path);
        return;
    }
    if (!remove_existing(p.file(pack_file_name))) {
        remove_existing(source_directory_pack(p));
    }
}

} // namespace qorlum
