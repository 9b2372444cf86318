// libFuzzer target: any bytes as a pack file, read from memory through the same byte source
// interface the import reads files with, imported step by step as the load dialog does, and
// read by the pack survey of the tools. The survey and the import must agree on whether the
// pack is taken and, when it is not, why.
#include "import/pack_import.h"
#include "model/program.h"
#include "pack/byte_source.h"
#include "pack/pack_survey.h"
#include "state/state_file.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const std::filesystem::path& work_dir() {
    static const std::filesystem::path dir = [] {
        auto d =
            std::filesystem::temp_directory_path() / ("qorlum-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(d);
        return d;
    }();
    return dir;
}

using bytes_state = std::vector<std::uint8_t>;

bytes_state state_of(const qorlum::program& p) {
    return qorlum::encode_state(p);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qorlum;
    const std::span<const std::uint8_t> input(data, size);
    const pack_survey survey = survey_pack(input);

    const auto& dir = work_dir();
    program p(dir, [] { return std::int32_t{1800000000}; });
    p.load_source.source_kind = source_pack_file;
    // The one place the import looks, served from memory; a named pack is never deleted.
    const std::filesystem::path pack = dir / "audpck.qor";
    p.import.pack_path = pack;
    p.import.open_source = [&](const std::filesystem::path& path) -> opened_source {
        if (path != pack) {
            return {nullptr, open_failure::not_found};
        }
        return {std::make_unique<memory_source>(input), open_failure::none};
    };
    const bytes_state before = state_of(p);
    if (begin_import(p)) {
        // A pack file yields at most two steps per 4096 bytes (the check, then the import)
        // plus two per item; bound it.
        for (int steps = 0; import_step(p) && steps < 1 << 21; ++steps) {
        }
    }
    // The import refuses a pack for the survey's reason and then changes nothing; a pack the
    // survey finds whole is imported through (unless the slots run out), or refused, with nothing
    // changed, when its lists name sounds it does not carry: the survey knows no installation,
    // and this one holds no sound.
    const pack_error e = p.import.error;
    if (survey.error != pack_error::none) {
        if (e != survey.error || state_of(p) != before) {
            __builtin_trap();
        }
    } else if (e == pack_error::sounds_missing) {
        if (state_of(p) != before) {
            __builtin_trap();
        }
    } else if (e != pack_error::none && e != pack_error::no_free_slot) {
        __builtin_trap();
    }
    close_import_files(p);
    for (int slot = 0; slot < slot_count; ++slot) {
        if (p.store.flags(slot) & slot_in_use) {
            p.store.delete_file(slot);
        }
    }
    return 0;
}
