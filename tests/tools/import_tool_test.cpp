// qorlum-tool import tells the truth about what it imported, and keeps the user's pack file.
#include "core/library_support.h"
#include "pack_fixture_support.h"
#include "tool_run_support.h"

#include "model/program.h"
#include "state/state_file.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>
#include <string>

namespace qorlum {
namespace {

using test::temp_dir;
namespace fs = std::filesystem;
using bytes = std::vector<std::uint8_t>;

std::int32_t fixed_now() {
    return 1750000000;
}

// An installation with a saved state whose entries wait for sounds: whatever an import
// changes shows in the state file.
void saved_state(const fs::path& dir) {
    program p(dir, fixed_now);
    test::fill_program(p, 2, 1, 0);
    if (!save_state(p)) {
        std::abort();
    }
}

bytes wrong_marker() {
    bytes b = test::whole_pack();
    b[0] = 'X';
    return b;
}
bytes cut_inside_a_sound() {
    bytes b = test::whole_pack();
    b.resize(b.size() - 500);
    return b;
}
bytes bad_sound_checksum() {
    bytes b = test::whole_pack();
    b.back() ^= 0x5A; // the last sound's stream checksum
    return b;
}

bytes flipped_in_a_sound() {
    bytes b = test::whole_pack();
    b[b.size() - 200] ^= 0x10; // one bit inside the last sound's stream
    return b;
}
bytes empty_pack() {
    return {};
}

enum class pack_at { given, in_dir, nowhere };

struct import_case {
    const char* name;
    std::function<bytes()> pack;
    pack_at where;
    int status;
    const char* says;   // part of the one error line; empty: no error line
    bool dir_unchanged; // every file of DIR byte for byte as before
};

void PrintTo(const import_case& c, std::ostream* os) {
    *os << c.name;
}

class import_exit : public testing::TestWithParam<import_case> {};

TEST_P(import_exit, status_and_line_say_what_was_imported) {
    const auto& c = GetParam();
    temp_dir dir, scratch, user;
    saved_state(dir.path());
    const fs::path given = user / "shop pack.qor";
    std::vector<std::string> args{"import", dir.path(), "--now", "1750000000"};
    bytes pack;
    if (c.where != pack_at::nowhere) {
        pack = c.pack();
        test::write_bytes(c.where == pack_at::given ? given : dir / "audpck.qor", pack);
    }
    if (c.where == pack_at::given) {
        args.insert(args.end(), {"--pack", given.string()});
    }
    const auto before = test::snapshot(dir.path());
    const auto r = test::run_tool(args, scratch.path());

    EXPECT_EQ(r.status, c.status) << r.err;
    if (*c.says == '\0') {
        EXPECT_EQ(r.err, "");
    } else {
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
    if (c.dir_unchanged) {
        EXPECT_EQ(test::snapshot(dir.path()), before);
    }
    EXPECT_FALSE(fs::exists(dir / "qorlum.lock")); // the lock goes with the command
    if (c.where == pack_at::given) {
        // The user's file, whatever became of the import.
        EXPECT_EQ(test::read_bytes(given), pack);
    }
    if (c.status == 0) {
        program p(dir.path(), fixed_now);
        ASSERT_EQ(load_state(p), state_origin::file);
        ASSERT_EQ(p.messages.count, 2);
        for (const auto& m : p.messages.entries()) {
            EXPECT_GE(m.slot, 0) << "a message left without its sound";
        }
        EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 4) << r.out;
    }
}

INSTANTIATE_TEST_SUITE_P(
    cases, import_exit,
    testing::Values(
        import_case{"whole_pack_given", test::whole_pack, pack_at::given, 0, "", false},
        import_case{"whole_pack_in_dir", test::whole_pack, pack_at::in_dir, 0, "", false},
        import_case{"no_pack_anywhere", {}, pack_at::nowhere, 1, "audpck.qor", true},
        import_case{"wrong_marker_given", wrong_marker, pack_at::given, 1,
                    "shop pack.qor\":", true},
        import_case{"wrong_marker_in_dir", wrong_marker, pack_at::in_dir, 1, "audpck.qor\":", true},
        import_case{"cut_inside_a_sound", cut_inside_a_sound, pack_at::given, 1, "import failed",
                    true},
        import_case{"bad_sound_checksum", bad_sound_checksum, pack_at::given, 1, "import failed",
                    true},
        import_case{"one_bit_flipped_in_a_sound", flipped_in_a_sound, pack_at::given, 1,
                    "import failed", true},
        import_case{"empty_pack_in_dir", empty_pack, pack_at::in_dir, 1, "import failed", true}),
    [](const auto& info) { return std::string(info.param.name); });

// With no pack, the line names every place the import looked, and nothing is made in DIR, not
// even a state file where there was none.
TEST(import_exit, no_pack_names_the_places_and_creates_nothing) {
    temp_dir dir, scratch, source;
    {
        program p(dir.path(), fixed_now);
        set_text(p.load_source.source_directory, source.path().string());
        ASSERT_TRUE(save_state(p));
    }
    fs::remove(dir / state_backup_name);
    const auto before = test::snapshot(dir.path());
    auto r = test::run_tool({"import", dir.path()}, scratch.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find((dir / "audpck.qor").string()), std::string::npos) << r.err;
    EXPECT_NE(r.err.find((source / "audpck.qor").string()), std::string::npos) << r.err;
    EXPECT_EQ(test::snapshot(dir.path()), before);

    temp_dir empty;
    r = test::run_tool({"import", empty.path()}, scratch.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(fs::is_empty(empty.path()));
}

} // namespace
} // namespace qorlum
