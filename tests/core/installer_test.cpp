// Installing from the delivered file: the pieces come out exact, a damaged trailer or a running
// player installs nothing, and a reinstall keeps the recordings and what a running player reads.
#include "install/installer.h"

#include "core/install_support.h"
#include "core/library_support.h"
#include "install/autostart_entry.h"
#include "install/file_piece.h"
#include "install/program_files.h"
#include "install/program_tail.h"
#include "model/program.h"
#include "state/state_file.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qorlum {
namespace {

using test::bytes;
using test::read_bytes;
namespace fs = std::filesystem;

// Looks at the owner's execute bit alone; the group and other bits are not part of what these
// tests pin.
bool executable(const fs::path& p) {
    return (fs::status(p).permissions() & fs::perms::owner_exec) != fs::perms::none;
}

// install_files reports a failure through its result and an empty result means success, so
// ASSERT_FALSE is the check that the install worked, here and in the tests below.
TEST(installer_test, pieces_come_out_exact) {
    test::install_ground g;
    ASSERT_FALSE(install_files(g.installer, g.installer.parent_path(), g.places, g.drives));
    const fs::path& d = g.places.directory;
    const bytes image = test::fake_image();
    // read_bytes gives an optional, and an empty one never equals a vector, so this fails on an
    // unreadable file as well as on wrong bytes.
    EXPECT_EQ(read_bytes(d / "qorlumr"), image);
    EXPECT_EQ(read_bytes(d / "uninst"), image);
    EXPECT_EQ(fs::file_size(d / "qorlumr"), image.size()) << "help_start bytes, no tail";
    EXPECT_TRUE(executable(d / "qorlumr"));
    EXPECT_TRUE(executable(d / "uninst"));
    EXPECT_EQ(read_bytes(d / "qorlum.html"), test::fake_help());
    EXPECT_EQ(read_bytes(d / "audpck.qor"), test::fake_pack());

    // Loading through a program of its own shows that the installer left a readable state on disk,
    // and that this state already names the pack file as the source to load.
    program p(d);
    EXPECT_EQ(load_state(p), state_origin::file);
    EXPECT_EQ(p.load_source.source_kind, source_pack_file);
    EXPECT_EQ(autostart_state_of(g.places.autostart, d / "qorlumr"), autostart_state::ours);
    // Nothing is left over but what an installation is: no temporary piece, no lock.
    const std::vector<fs::path> expected = {"config/autostart/qorlumr.desktop",
                                            "data/qorlum/audpck.qor",
                                            "data/qorlum/qorlum.bak",
                                            "data/qorlum/qorlum.dat",
                                            "data/qorlum/qorlum.html",
                                            "data/qorlum/qorlum.own",
                                            "data/qorlum/qorlumr",
                                            "data/qorlum/uninst"};
    // made_files sorts its paths and the comparison is by position, so the expected list must stay
    // in path order: the qorlum.* names come before qorlumr because '.' sorts before 'r'.
    EXPECT_EQ(g.made_files(), expected);
}

TEST(installer_test, help_may_be_empty) {
    test::install_ground g;
    // With no help both offsets in the trailer are 150001, the size of the image. Equal offsets
    // must therefore pass, and the help file is still made, with zero bytes.
    g.deliver(test::delivered_file(test::fake_image(), {}, test::fake_pack()));
    ASSERT_FALSE(install_files(g.installer, g.installer.parent_path(), g.places, g.drives));
    EXPECT_EQ(read_bytes(g.places.directory / "audpck.qor"), test::fake_pack());
    EXPECT_EQ(fs::file_size(g.places.directory / "qorlum.html"), 0u);
}

struct damage_case {
    // Becomes the last part of the test's name, so it must be unique in the table and hold
    // letters, digits and underscores, as GoogleTest requires.
    const char* name;
    // Gets the true offsets of the undamaged file, so a case can place its damage relative to a
    // piece. It is a plain function pointer, so the lambdas in the table cannot capture anything.
    void (*damage)(bytes& file, std::uint32_t help_start, std::uint32_t pack_start);
    tail_error expected;
};

// Overwrites four bytes in place, lowest byte first, as the trailer stores its offsets: 150053
// (0x00024A25) becomes 25 4A 02 00. The caller keeps at + 4 within the file.
void put_u32(bytes& f, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        f[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}

// The trailer is the last 8 bytes: help_start at size - 8, pack_start at size - 4. With the fake
// pieces the true values are 150001 and 150053, the help being 52 bytes long. The cases cover
// offsets out of order or out of range, then offsets in range whose piece starts with the wrong
// bytes, then a file too short to hold a trailer.
const damage_case kDamage[] = {
    {"help_start_zero", [](bytes& f, auto, auto) { put_u32(f, f.size() - 8, 0); },
     tail_error::bad_offsets},
    {"help_after_pack", [](bytes& f, auto, auto p) { put_u32(f, f.size() - 8, p + 1); },
     tail_error::bad_offsets},
    {"pack_at_trailer",
     [](bytes& f, auto, auto) {
         // The trailer itself starts at size - 8, so this pack would have no bytes. Unlike the
         // help, the pack may not be empty.
         put_u32(f, f.size() - 4, static_cast<std::uint32_t>(f.size() - 8));
     },
     tail_error::bad_offsets},
    {"pack_past_end",
     [](bytes& f, auto, auto) {
         put_u32(f, f.size() - 4, static_cast<std::uint32_t>(f.size() + 100));
     },
     tail_error::bad_offsets},
    {"trailer_all_ones",
     [](bytes& f, auto, auto) {
         // Both offsets become 4294967295. They are equal, so a check of their order alone would
         // let them through; it takes the comparison with the file's size to refuse them.
         put_u32(f, f.size() - 8, 0xffffffff);
         put_u32(f, f.size() - 4, 0xffffffff);
     },
     tail_error::bad_offsets},
    {"no_elf_magic", [](bytes& f, auto, auto) { f[1] = 'X'; }, tail_error::not_a_program},
    {"pack_not_h", [](bytes& f, auto, auto p) { f[p] = 'G'; }, tail_error::not_a_pack},
    {"pack_offset_off_by_one", [](bytes& f, auto, auto p) { put_u32(f, f.size() - 4, p + 1); },
     tail_error::not_a_pack},
    {"shorter_than_trailer", [](bytes& f, auto, auto) { f.resize(5); }, tail_error::no_trailer},
};

class damaged_trailer : public ::testing::TestWithParam<damage_case> {};

TEST_P(damaged_trailer, installs_nothing) {
    test::install_ground g;
    const bytes image = test::fake_image();
    const bytes help = test::fake_help();
    bytes file = test::delivered_file(image, help, test::fake_pack());
    // These are the same two offsets delivered_file put in the trailer. The damage is done in
    // memory, before the file is written.
    GetParam().damage(file, static_cast<std::uint32_t>(image.size()),
                      static_cast<std::uint32_t>(image.size() + help.size()));
    g.deliver(file);

    // The tail is read directly first, because install_files gives back text and not the
    // tail_error, and the test must tell apart which check refused the file.
    raw_file f = raw_file::open_read(g.installer);
    const auto tail = read_program_tail(f);
    ASSERT_TRUE(std::holds_alternative<tail_error>(tail));
    EXPECT_EQ(std::get<tail_error>(tail), GetParam().expected);

    const auto failure = install_files(g.installer, g.installer.parent_path(), g.places, g.drives);
    ASSERT_TRUE(failure);
    // The text has to stay a single line whichever check failed.
    EXPECT_EQ(failure->text.find('\n'), std::string::npos) << failure->text;
    EXPECT_FALSE(failure->running);
    EXPECT_TRUE(g.made_files().empty());
    // made_files skips directories, so an installation directory that was made and left empty
    // would go unseen without this check.
    EXPECT_FALSE(fs::exists(g.places.directory));
}

INSTANTIATE_TEST_SUITE_P(trailers, damaged_trailer, ::testing::ValuesIn(kDamage),
                         [](const auto& info) { return std::string(info.param.name); });

// A pack piece the first run's import would refuse: the trailer is right, the pack is not. The
// installer says it is damaged and writes nothing, not even the autostart entry.
struct pack_damage_case {
    const char* name;
    // pack_end is one past the pack's last byte, where the trailer begins, so end - 1 is the last
    // byte of the pack.
    void (*damage)(bytes& file, std::size_t pack_start, std::size_t pack_end);
    // A part of the failure text that must appear, tying the refusal to the check this damage
    // should trip.
    const char* says;
};

const pack_damage_case kPackDamage[] = {
    {"byte_zeroed_5000_from_the_end",
     [](bytes& f, std::size_t, std::size_t end) { f[end - 5000] = 0; }, "its initial pack: "},
    {"descriptor_checksum",
     [](bytes& f, std::size_t start, std::size_t) {
         // The descriptor's length n is the 16-bit value at bytes 2 and 3 of the pack, low byte
         // first. The descriptor follows from byte 4, so its checksum starts at 4 + n.
         const std::size_t n = f[start + 2] | (f[start + 3] << 8);
         // An exclusive or with a nonzero value changes the byte whatever it held, so the checksum
         // is sure to differ.
         f[start + 4 + n] ^= 0x55;
     },
     "descriptor checksum"},
    {"last_byte_of_the_pack", [](bytes& f, std::size_t, std::size_t end) { f[end - 1] ^= 0x01; },
     "checksum"},
};

class damaged_pack_piece : public ::testing::TestWithParam<pack_damage_case> {};

TEST_P(damaged_pack_piece, installs_nothing_and_says_the_installer_is_damaged) {
    test::install_ground g;
    const bytes image = test::fake_image();
    const bytes help = test::fake_help();
    bytes file = test::delivered_file(image, help, test::fake_pack());
    // The 8 bytes taken off are the trailer, which stays correct here: the offsets pass and the
    // refusal has to come from reading the pack itself.
    GetParam().damage(file, image.size() + help.size(), file.size() - 8);
    g.deliver(file);

    const auto failure = install_files(g.installer, g.installer.parent_path(), g.places, g.drives);
    ASSERT_TRUE(failure);
    EXPECT_NE(failure->text.find("the installer is damaged"), std::string::npos) << failure->text;
    EXPECT_NE(failure->text.find(GetParam().says), std::string::npos) << failure->text;
    EXPECT_NE(failure->text.find("fetch the installer again"), std::string::npos) << failure->text;
    EXPECT_EQ(failure->text.find('\n'), std::string::npos) << failure->text;
    EXPECT_TRUE(g.made_files().empty());
    EXPECT_FALSE(fs::exists(g.places.directory));
}

INSTANTIATE_TEST_SUITE_P(packs, damaged_pack_piece, ::testing::ValuesIn(kPackDamage),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(installer_test, damaged_reinstall_leaves_the_earlier_installation_whole) {
    test::install_ground g;
    ASSERT_FALSE(install_files(g.installer, g.installer.parent_path(), g.places, g.drives));
    // This list holds names, not contents, so the state and the player are compared byte for byte
    // as well.
    const auto before = g.made_files();
    const auto state = read_bytes(g.places.directory / "qorlum.dat");
    bytes file = test::delivered_file(test::fake_image(), test::fake_help(), test::fake_pack());
    // This is the top byte of pack_start, which is stored low byte first: 0x00024A25 becomes
    // 0x7F024A25, over two thousand million.
    file[file.size() - 1] = 0x7f; // pack_start far past the end
    g.deliver(file);
    EXPECT_TRUE(install_files(g.installer, g.installer.parent_path(), g.places, g.drives));
    EXPECT_EQ(g.made_files(), before);
    EXPECT_EQ(read_bytes(g.places.directory / "qorlum.dat"), state);
    EXPECT_EQ(read_bytes(g.places.directory / "qorlumr"), test::fake_image());
}

TEST(installer_test, reinstall_keeps_the_audio_and_the_tables_naming_it) {
    test::install_ground g;
    const fs::path& d = g.places.directory;
    ASSERT_FALSE(install_files(g.installer, g.installer.parent_path(), g.places, g.drives));
    const bytes recording(4000, 0x21);
    {
        // The block ends this program before the reinstall, so what is checked at the end comes
        // from disk and not from its tables.
        program p(d);
        ASSERT_EQ(load_state(p), state_origin::file);
        // Two messages and one background record, none linked, with seed 5 and slots from 0 on:
        // the messages take slots 0 and 1, the music slot 2. The loop below writes an audio file
        // for each of the three.
        test::fill_program(p, 2, 1, 0, 5, 0);
        for (int slot = 0; slot < 3; ++slot) {
            test::write_bytes(p.file(audio_file_name(slot)), recording);
        }
        ASSERT_TRUE(save_state(p));
    }
    // A file the earlier player left that neither the state nor its backup names is a killed
    // writer's leftover: the installer's load, a writer's, removes it.
    test::write_bytes(d / "afl150.aud", recording);

    bytes image = test::fake_image();
    // Only the last byte differs and the size stays the same, so the comparison below proves the
    // player was replaced to its very end.
    image.back() ^= 0xff; // a newer player
    g.deliver(test::delivered_file(image, test::fake_help(), test::fake_pack()));
    ASSERT_FALSE(install_files(g.installer, g.installer.parent_path(), g.places, g.drives));

    EXPECT_EQ(read_bytes(d / "qorlumr"), image);
    // The names are spelled out here, not built with audio_file_name, so the test also pins how
    // slots map to files.
    for (const char* name : {"afl000.aud", "afl001.aud", "afl002.aud"}) {
        EXPECT_EQ(read_bytes(d / name), recording) << name;
    }
    EXPECT_FALSE(fs::exists(d / "afl150.aud"));
    program p(d);
    ASSERT_EQ(load_state(p), state_origin::file);
    EXPECT_EQ(p.messages.count, 2);
    EXPECT_EQ(p.messages.items[0].slot, 0);
    EXPECT_EQ(p.background_music.items[0].slot, 2);
    // Checked a second time because loading the state may itself remove audio files that no record
    // names. The first check covers the installer, this one the load.
    for (int slot = 0; slot < 3; ++slot) {
        EXPECT_EQ(read_bytes(d / audio_file_name(slot)), recording) << "after the load's reclaim";
    }
}

TEST(installer_test, reinstall_over_a_damaged_state_keeps_it_aside_and_says_so) {
    test::install_ground g;
    const fs::path& d = g.places.directory;
    ASSERT_FALSE(install_files(g.installer, g.installer.parent_path(), g.places, g.drives));
    const bytes damaged(100, 0xee);
    test::write_bytes(d / "qorlum.dat", damaged);
    std::string note;
    // A damaged state does not fail the install. The result is still empty, and the note is how
    // the caller learns that the old state was set aside.
    ASSERT_FALSE(install_files(g.installer, g.installer.parent_path(), g.places, g.drives, &note));
    EXPECT_FALSE(note.empty());
    EXPECT_EQ(note.find('\n'), std::string::npos) << note;
    EXPECT_EQ(read_bytes(d / "qorlum.dat.damaged"), damaged);
    program p(d);
    EXPECT_EQ(load_state(p), state_origin::file);
}

TEST(installer_test, reinstall_leaves_a_running_program_file_whole) {
    test::install_ground g;
    const fs::path player = g.places.directory / "qorlumr";
    ASSERT_FALSE(install_files(g.installer, g.installer.parent_path(), g.places, g.drives));
    // A running program holds its file open; what it reads must stay the old bytes.
    const int running = ::open(player.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(running, 0);
    bytes image = test::fake_image();
    // The first four bytes stay, since an image without the ELF magic would be refused. The rest
    // changes at the same size, so any overwriting in place would show through the open
    // descriptor.
    std::fill(image.begin() + 4, image.end(), 0x55);
    g.deliver(test::delivered_file(image, test::fake_help(), test::fake_pack()));
    ASSERT_FALSE(install_files(g.installer, g.installer.parent_path(), g.places, g.drives));

    bytes seen(test::fake_image().size());
    // The read goes through the descriptor opened before the reinstall, so it sees the old file
    // even though the name now leads to the new one. That holds when the installer puts a new file
    // under the name and does not rewrite the old one.
    EXPECT_EQ(::pread(running, seen.data(), seen.size(), 0), static_cast<ssize_t>(seen.size()));
    ::close(running);
    EXPECT_EQ(seen, test::fake_image());
    EXPECT_EQ(read_bytes(player), image);
}

TEST(installer_test, running_player_is_not_written_under) {
    test::install_ground g;
    const fs::path& d = g.places.directory;
    ASSERT_FALSE(install_files(g.installer, g.installer.parent_path(), g.places, g.drives));
    const auto before = g.made_files();
    const auto state = read_bytes(d / "qorlum.dat");
    // The test plays the running player by holding the installation's lock until it ends, which is
    // why the holder reported below is this very process.
    auto held = install_lock::acquire(d);
    ASSERT_TRUE(std::holds_alternative<install_lock>(held));

    const auto failure = install_files(g.installer, g.installer.parent_path(), g.places, g.drives);
    ASSERT_TRUE(failure);
    // An assertion and not an expectation, because the next line dereferences it.
    ASSERT_TRUE(failure->running);
    EXPECT_EQ(failure->running->holder_pid, ::getpid());
    EXPECT_NE(failure->text.find("close it first"), std::string::npos) << failure->text;
    EXPECT_TRUE(failure->locked);
    EXPECT_EQ(read_bytes(d / "qorlum.dat"), state);
    auto after = g.made_files();
    // The lock file exists while the lock is held and was not there when the first list was taken,
    // so it is dropped before the two are compared.
    std::erase(after, fs::path("data/qorlum/qorlum.lock"));
    EXPECT_EQ(after, before);
}

TEST(installer_test, directory_that_cannot_be_made_installs_nothing) {
    test::install_ground g;
    // A regular file in the path stops the directory from being made even for root, which taking
    // away permissions would not.
    test::write_bytes(g.dir / "data", {1}); // a file where the directory's parent must go
    const auto failure = install_files(g.installer, g.installer.parent_path(), g.places, g.drives);
    ASSERT_TRUE(failure);
    EXPECT_NE(failure->text.find(g.places.directory.string()), std::string::npos);
    EXPECT_FALSE(fs::exists(g.places.autostart));
}

TEST(installer_test, directory_no_autostart_entry_can_name_installs_nothing) {
    test::install_ground g;
    // An autostart entry is made of lines, so a path with a line break cannot be written in one.
    // The refusal must come before the directory is made, as the last check shows.
    g.places.directory = g.dir / "data" / "line\nbreak";
    const auto failure = install_files(g.installer, g.installer.parent_path(), g.places, g.drives);
    ASSERT_TRUE(failure);
    EXPECT_TRUE(g.made_files().empty());
    EXPECT_FALSE(fs::exists(g.places.directory));
}

TEST(installer_test, piece_that_cannot_be_written_leaves_no_part_behind) {
    test::install_ground g;
    const fs::path& d = g.places.directory;
    // A directory under the player's temporary name: its piece cannot be created, even by root,
    // after the help, the pack and the uninstaller have been copied.
    const fs::path in_the_way = piece_temp_name(d, "qorlumr");
    // This makes the installation directory too, so the directory is there before the install and
    // can still be listed after it fails.
    fs::create_directories(in_the_way);
    const auto failure = install_files(g.installer, g.installer.parent_path(), g.places, g.drives);
    ASSERT_TRUE(failure);
    EXPECT_NE(failure->text.find("qorlumr"), std::string::npos) << failure->text;
    std::vector<fs::path> left;
    // Listed directly and not with made_files, which leaves out directories and would miss the one
    // in the way. It must be the sole entry left: the pieces copied before the failure are gone.
    for (const auto& e : fs::directory_iterator(d)) {
        left.push_back(e.path());
    }
    EXPECT_EQ(left, std::vector<fs::path>{in_the_way});
    EXPECT_FALSE(fs::exists(g.places.autostart));
}

} // namespace
} // namespace qorlum
