// qorlum-append-tail IMAGE HELP PACK OUT: the packaging step that makes the delivered installer.
// OUT is the player's image exactly as built, then the help document, then the pack, then the
// trailer with the offsets of the help and the pack. The pieces are checked as the installer
// will check them, so a file this step writes is one the installer takes.
#include "install/program_tail.h"
#include "library/raw_file.h"
#include "library/staged_file.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace {

int fail(const std::string& text) {
    std::fprintf(stderr, "qorlum-append-tail: %s\n", text.c_str());
    return 1;
}

std::optional<std::vector<std::uint8_t>> read_whole(const std::filesystem::path& path) {
    qorlum::raw_file f = qorlum::raw_file::open_read(path);
    const std::int64_t size = f ? f.size() : -1;
    if (size < 0) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    if (f.read(bytes) != bytes.size()) {
        return std::nullopt;
    }
    return bytes;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        return fail("usage: qorlum-append-tail IMAGE HELP PACK OUT");
    }
    std::vector<std::uint8_t> out;
    std::uint32_t offsets[2] = {};
    for (int i = 0; i < 3; ++i) {
        const auto piece = read_whole(argv[i + 1]);
        if (!piece) {
            return fail(std::string("cannot read ") + argv[i + 1]);
        }
        if (i == 0 && (piece->size() < 4 || (*piece)[0] != 0x7f || (*piece)[1] != 'E' ||
                       (*piece)[2] != 'L' || (*piece)[3] != 'F')) {
            return fail(std::string(argv[1]) + " is not an ELF program image");
        }
        if (i == 2 && (piece->empty() || (*piece)[0] != 'H')) {
            return fail(std::string(argv[3]) + " is not a pack (it must begin with \"H\")");
        }
        if (i > 0) {
            offsets[i - 1] = static_cast<std::uint32_t>(out.size());
        }
        out.insert(out.end(), piece->begin(), piece->end());
        if (out.size() > std::numeric_limits<std::uint32_t>::max()) {
            return fail("the pieces pass 4 GiB, more than the trailer's offsets can address");
        }
    }
    const auto trailer = qorlum::make_trailer(offsets[0], offsets[1]);
    out.insert(out.end(), trailer.begin(), trailer.end());

    const std::filesystem::path target = argv[4];
    const std::filesystem::path temp = qorlum::per_process_name(target);
    auto staged = qorlum::staged_file::create(target, temp);
    if (!staged || !staged->append(out)) {
        return fail("cannot write " + temp.string());
    }
    if (!staged->set_permissions(std::filesystem::perms(0755)) || !staged->commit()) {
        return fail("cannot put " + target.string() + " in place");
    }
    return 0;
}
