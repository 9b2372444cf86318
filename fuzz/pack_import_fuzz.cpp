// libFuzzer target: any bytes as the pack file "audpck.qor" of an installation, imported step
// by step as the load dialog does, and read by the pack survey of the tools.
#include "import/pack_import.h"
#include "import/pack_survey.h"
#include "library/raw_file.h"
#include "program.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qorlum;
    const std::span<const std::uint8_t> input(data, size);
    survey_pack(input);

    const auto& dir = work_dir();
    {
        raw_file f = raw_file::create(dir / "audpck.qor");
        f.write_all(input);
    }
    program p(dir, [] { return std::int32_t{1800000000}; });
    p.load_source.source_kind = source_pack_file;
    if (begin_import(p)) {
        // A pack file yields at most one step per 4096 bytes plus one per item; bound it.
        for (int steps = 0; import_step(p) && steps < 1 << 20; ++steps) {
        }
    }
    close_import_files(p);
    for (int slot = 0; slot < slot_count; ++slot) {
        if (p.store.flags(slot) & slot_in_use) {
            p.store.delete_file(slot);
        }
    }
    remove_file(dir / "audpck.qor");
    return 0;
}
