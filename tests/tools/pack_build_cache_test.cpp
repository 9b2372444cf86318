// qorlum-tool pack build on many workers and with its sound cache: the pack's bytes are those
// of one worker without a cache however it is built; a damaged cache entry is made again; two
// builds at once on one cache both give whole packs; --out-dir builds every manifest it can.
#include "core/library_support.h"
#include "pack_fixture_support.h"
#include "tool_run_support.h"

#include "pack_maker.h"
#include "source_digest.h"

#include "pack/pack_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace qorlum {
namespace {

using test::temp_dir;
namespace fs = std::filesystem;
using bytes = std::vector<std::uint8_t>;

// Music-like sound: two tones under a slow envelope with a little noise, interleaved.
std::vector<std::int16_t> tones(std::uint32_t rate, std::uint16_t channels, double seconds,
                                double f1, double f2, std::uint32_t seed) {
    const auto frames = static_cast<std::size_t>(seconds * rate);
    std::vector<std::int16_t> out(frames * channels);
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate;
        const double envelope = 0.5 + 0.4 * std::sin(2 * M_PI * 0.7 * t);
        seed = seed * 1664525u + 1013904223u;
        const double noise = (static_cast<double>(seed >> 8) / (1 << 24) - 0.5) * 0.05;
        for (std::uint16_t c = 0; c < channels; ++c) {
            const double v = envelope * (0.4 * std::sin(2 * M_PI * f1 * t + c) +
                                         0.2 * std::sin(2 * M_PI * f2 * t)) +
                             noise;
            out[i * channels + c] = static_cast<std::int16_t>(std::lround(v * 20000));
        }
    }
    return out;
}

// Four messages (one too short for a loudness, one given as "keep"), background music and a
// music cut at its loop end.
void write_sounds(const fs::path& dir) {
    fs::create_directories(dir / "audio");
    test::write_wav_16(dir / "audio/hello.wav", 22050, 1, tones(22050, 1, 1.5, 300, 900, 1));
    test::write_wav_16(dir / "audio/thanks.wav", 44100, 2, tones(44100, 2, 1.2, 250, 700, 2));
    test::write_wav_16(dir / "audio/beep.wav", 11025, 1, tones(11025, 1, 0.2, 1000, 2000, 3));
    test::write_wav_16(dir / "audio/hour.wav", 44100, 2, tones(44100, 2, 4.0, 110, 165, 4));
}

void write_manifest(const fs::path& file, const std::string& first_message) {
    const std::string text =
        R"({"messages": [{"name": ")" + first_message +
        R"(", "audio": "audio/hello.wav"},)"
        R"( {"name": "Thanks", "audio": "audio/thanks.wav"},)"
        R"( {"name": "Beep", "audio": "audio/beep.wav"},)"
        R"( {"name": "Kept", "audio": "audio/thanks.wav", "loudness": "keep"}],)"
        R"( "background_music": [{"audio": "audio/hour.wav"},)"
        R"( {"audio": "audio/hour.wav", "loop_end": "2s"}]})";
    test::write_bytes(file, {text.begin(), text.end()});
}

std::size_t count_of(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++n;
    }
    return n;
}

// The sounds the build's summary says it took from the cache (0 when it names none).
std::size_t cached_in(const std::string& out) {
    const std::string tail = " from the sound cache";
    const auto at = out.rfind(tail);
    if (at == std::string::npos) {
        return 0;
    }
    const auto start = out.rfind("; ", at) + 2;
    return std::stoul(out.substr(start, at - start));
}

std::vector<fs::path> entries_in(const fs::path& cache) {
    std::vector<fs::path> out;
    std::error_code ec;
    for (const auto& f : fs::directory_iterator(cache, ec)) {
        if (f.path().extension() == ".sound") {
            out.push_back(f.path());
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

class pack_build_cache : public testing::Test {
protected:
    void SetUp() override {
        write_sounds(dir.path());
        write_manifest(dir / "shop.json", "Hello");
    }
    test::tool_result build(std::vector<std::string> extra, const fs::path& output,
                            const fs::path& scratch_dir = {}) {
        std::vector<std::string> args{"pack", "build", (dir / "shop.json").string(), "-o",
                                      output.string()};
        args.insert(args.end(), extra.begin(), extra.end());
        return test::run_tool(args, scratch_dir.empty() ? scratch.path() : scratch_dir);
    }
    // The pack of one worker without a cache, which every other way must equal.
    bytes reference() {
        const auto r = build({"--jobs", "1", "--no-cache"}, dir / "reference.qor");
        EXPECT_EQ(r.status, 0) << r.err;
        return test::read_bytes(dir / "reference.qor").value_or(bytes{});
    }
    temp_dir dir, scratch;
};

struct bytes_case {
    const char* name;
    std::vector<std::string> options; // "CACHE" stands for the test's cache directory
    int builds;                       // 2: the second build finds the first one's sounds
    std::size_t from_cache;           // sound lines of the last build that say so
};

void PrintTo(const bytes_case& c, std::ostream* os) {
    *os << c.name;
}

class pack_build_bytes : public pack_build_cache, public testing::WithParamInterface<bytes_case> {};

const bytes_case kCases[] = {
    {"one_worker_cold_cache", {"--jobs", "1", "--cache", "CACHE"}, 1, 0},
    {"all_cores_no_cache", {"--no-cache"}, 1, 0},
    {"all_cores_cold_cache", {"--cache", "CACHE"}, 1, 0},
    {"three_workers_cold_cache", {"--jobs", "3", "--cache", "CACHE"}, 1, 0},
    // Six sounds: a sound used twice in the pack is made once and taken once.
    {"all_cores_warm_cache", {"--cache", "CACHE"}, 2, 6},
    {"one_worker_warm_cache", {"--jobs", "1", "--cache", "CACHE"}, 2, 6},
};

TEST_P(pack_build_bytes, same_as_one_worker_without_cache) {
    const bytes expected = reference();
    ASSERT_FALSE(expected.empty());
    std::vector<std::string> options = GetParam().options;
    for (auto& o : options) {
        o = o == "CACHE" ? (dir / "cache").string() : o;
    }
    test::tool_result r;
    for (int i = 0; i < GetParam().builds; ++i) {
        fs::remove(dir / "pack.qor");
        r = build(options, dir / "pack.qor");
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(test::read_bytes(dir / "pack.qor"), expected) << "build " << i + 1;
    }
    EXPECT_EQ(cached_in(r.out), GetParam().from_cache) << r.out;
    EXPECT_EQ(r.err, "");
}

INSTANTIATE_TEST_SUITE_P(cases, pack_build_bytes, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The sounds made one after the other and written by the core's whole-pack writer: the pack
// the workers assemble from encoded streams is byte for byte that pack.
TEST_F(pack_build_cache, assembled_pack_equals_the_pack_writer_s) {
    auto read = builder::read_manifest(dir / "shop.json");
    ASSERT_TRUE(std::holds_alternative<builder::pack_plan>(read));
    auto made = builder::make_pack_contents(std::get<builder::pack_plan>(read), {});
    ASSERT_TRUE(std::holds_alternative<builder::pack_contents>(made));
    const auto& contents = std::get<builder::pack_contents>(made);
    EXPECT_EQ(build_pack(contents.parts, contents.sounds), reference());
}

// Every entry damaged a different way; the next build makes those sounds again, its pack
// is still right, and the entries it wrote back are whole (a third build takes all of them).
TEST_F(pack_build_cache, damaged_entry_is_made_again) {
    const bytes expected = reference();
    const std::vector<std::string> cache{"--cache", (dir / "cache").string()};
    ASSERT_EQ(build(cache, dir / "first.qor").status, 0);
    auto entries = entries_in(dir / "cache");
    ASSERT_EQ(entries.size(), 6u);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        auto b = *test::read_bytes(entries[i]);
        if (i % 3 == 0) {
            b[b.size() - 1 - i] ^= 0x10; // a bit of the stream
        } else if (i % 3 == 1) {
            b[100] ^= 0x01; // a bit of the level report in the head
        } else {
            b.resize(b.size() / 2); // cut short
        }
        test::write_bytes(entries[i], b);
    }
    const auto again = build(cache, dir / "again.qor");
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(test::read_bytes(dir / "again.qor"), expected);
    EXPECT_EQ(cached_in(again.out), 0u) << again.out;
    const auto third = build(cache, dir / "third.qor");
    EXPECT_EQ(test::read_bytes(dir / "third.qor"), expected);
    EXPECT_EQ(cached_in(third.out), 6u) << third.out;
}

// Two processes started together on one empty cache: each pack is whole and right, and the
// cache holds one whole entry per sound.
TEST_F(pack_build_cache, two_builds_at_once_share_one_cache) {
    const bytes expected = reference();
    const std::vector<std::string> cache{"--cache", (dir / "cache").string()};
    temp_dir scratch_b;
    test::tool_result a, b;
    std::thread other([&] { b = build(cache, dir / "b.qor", scratch_b.path()); });
    a = build(cache, dir / "a.qor");
    other.join();
    ASSERT_EQ(a.status, 0) << a.err;
    ASSERT_EQ(b.status, 0) << b.err;
    EXPECT_EQ(test::read_bytes(dir / "a.qor"), expected);
    EXPECT_EQ(test::read_bytes(dir / "b.qor"), expected);
    const auto warm = build(cache, dir / "warm.qor");
    EXPECT_EQ(test::read_bytes(dir / "warm.qor"), expected);
    EXPECT_EQ(cached_in(warm.out), 6u) << warm.out;
    EXPECT_EQ(entries_in(dir / "cache").size(), 6u);
}

// A cache that cannot be made is said once; the build goes on and its pack is right.
TEST_F(pack_build_cache, unusable_cache_is_said_once_and_the_pack_built) {
    const bytes expected = reference();
    test::write_bytes(dir / "plain-file", {1, 2, 3});
    const auto r = build({"--cache", (dir / "plain-file" / "cache").string()}, dir / "pack.qor");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(test::read_bytes(dir / "pack.qor"), expected);
    EXPECT_EQ(count_of(r.err, "\n"), 1u) << r.err;
    EXPECT_NE(r.err.find("building without it"), std::string::npos) << r.err;
}

// A cache its user may read but not write (as root the build runs as nobody): every sound is
// made, the failure to keep them is said once, and the pack is right.
TEST_F(pack_build_cache, unwritable_cache_is_said_once_and_the_pack_built) {
    const bytes expected = reference();
    const auto open_to_all = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec;
    fs::permissions(dir.path(), open_to_all);
    fs::permissions(dir / "audio", open_to_all);
    fs::create_directory(dir / "read-only-cache");
    fs::permissions(dir / "read-only-cache", open_to_all);
    fs::create_directory(dir / "out");
    fs::permissions(dir / "out", fs::perms::all);
    const auto r = test::run_tool_unprivileged({"pack", "build", (dir / "shop.json").string(), "-o",
                                                (dir / "out/pack.qor").string(), "--cache",
                                                (dir / "read-only-cache").string()},
                                               scratch.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(test::read_bytes(dir / "out/pack.qor"), expected);
    EXPECT_EQ(count_of(r.err, "\n"), 1u) << r.err;
    EXPECT_NE(r.err.find("cannot be written"), std::string::npos) << r.err;
    EXPECT_TRUE(entries_in(dir / "read-only-cache").empty());
}

// Over its size the cache drops the sounds used longest ago, not the ones just made.
TEST_F(pack_build_cache, size_limit_drops_the_least_recently_used) {
    const std::string other = R"({"messages": [{"name": "Other", "audio": "audio/beep.wav",)"
                              R"( "loudness": -20}]})";
    test::write_bytes(dir / "other.json", {other.begin(), other.end()});
    const auto cache = (dir / "cache").string();
    ASSERT_EQ(build({"--cache", cache}, dir / "shop.qor").status, 0);
    const auto old_entries = entries_in(dir / "cache");
    ASSERT_EQ(old_entries.size(), 6u);
    // The new entry is small; a limit of 4 KiB holds it and none of the music.
    const auto r =
        test::run_tool({"pack", "build", (dir / "other.json").string(), "-o",
                        (dir / "other.qor").string(), "--cache", cache, "--cache-size", "4K"},
                       scratch.path());
    ASSERT_EQ(r.status, 0) << r.err;
    auto now = entries_in(dir / "cache");
    std::uintmax_t total = 0;
    for (const auto& e : now) {
        total += fs::file_size(e);
    }
    EXPECT_LE(total, 4096u);
    ASSERT_FALSE(now.empty());
    const auto warm = test::run_tool({"pack", "build", (dir / "other.json").string(), "-o",
                                      (dir / "other2.qor").string(), "--cache", cache},
                                     scratch.path());
    EXPECT_EQ(cached_in(warm.out), 1u) << warm.out;
}

// --out-dir: each manifest into DIR/NAME.qor; a failing one is named in one line and the
// others are built all the same, with the exit status of the failure.
TEST_F(pack_build_cache, out_dir_builds_every_manifest_that_can_be) {
    const bytes expected = reference();
    write_manifest(dir / "second.json", "Hello");
    const std::string bad = R"({"messages": [{"name": "Gone", "audio": "audio/missing.wav"}]})";
    test::write_bytes(dir / "broken.json", {bad.begin(), bad.end()});
    const auto r =
        test::run_tool({"pack", "build", (dir / "shop.json").string(),
                        (dir / "broken.json").string(), (dir / "second.json").string(), "--out-dir",
                        (dir / "out").string(), "--cache", (dir / "cache").string()},
                       scratch.path());
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_EQ(count_of(r.err, "\n"), 1u) << r.err;
    EXPECT_NE(r.err.find("broken.json"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("missing.wav"), std::string::npos) << r.err;
    EXPECT_EQ(test::read_bytes(dir / "out/shop.qor"), expected);
    EXPECT_EQ(test::read_bytes(dir / "out/second.qor"), expected);
    EXPECT_FALSE(fs::exists(dir / "out/broken.qor"));
    EXPECT_EQ(count_of(r.out, "pack build: "), 2u) << r.out;
    // The second pack's sounds are the first's: made once in the run.
    EXPECT_EQ(entries_in(dir / "cache").size(), 6u);
}

struct words_case {
    const char* name;
    std::vector<std::string> words; // after "pack build"; DIR stands for the test's directory
};

void PrintTo(const words_case& c, std::ostream* os) {
    *os << c.name;
}

class pack_build_words : public pack_build_cache, public testing::WithParamInterface<words_case> {};

const words_case kRefused[] = {
    {"no_output", {"DIR/shop.json"}},
    {"two_manifests_one_file", {"DIR/shop.json", "DIR/shop.json", "-o", "DIR/p.qor"}},
    {"out_dir_and_file", {"DIR/shop.json", "-o", "DIR/p.qor", "--out-dir", "DIR/out"}},
    {"no_cache_and_cache", {"DIR/shop.json", "-o", "DIR/p.qor", "--no-cache", "--cache", "DIR/c"}},
    {"no_jobs", {"DIR/shop.json", "-o", "DIR/p.qor", "--jobs", "0"}},
    {"size_without_number", {"DIR/shop.json", "-o", "DIR/p.qor", "--cache-size", "G"}},
    {"size_of_unknown_unit", {"DIR/shop.json", "-o", "DIR/p.qor", "--cache-size", "5X"}},
    {"disks_and_out_dir", {"DIR/shop.json", "--disks", "2", "--out-dir", "DIR/out"}},
    {"disks_and_cache", {"DIR/shop.json", "--disks", "2", "-o", "DIR/d", "--cache", "DIR/c"}},
};

TEST_P(pack_build_words, refused_before_anything_is_written) {
    std::vector<std::string> args{"pack", "build"};
    for (std::string w : GetParam().words) {
        if (w.starts_with("DIR/")) {
            w = (dir / w.substr(4)).string();
        }
        args.push_back(w);
    }
    const auto before = test::snapshot(dir.path());
    const auto r = test::run_tool(args, scratch.path());
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(count_of(r.err, "\n"), 1u) << r.err;
    EXPECT_EQ(test::snapshot(dir.path()), before);
}

INSTANTIATE_TEST_SUITE_P(cases, pack_build_words, testing::ValuesIn(kRefused),
                         [](const auto& info) { return std::string(info.param.name); });

// The digest the cache names sounds by is SHA-256 (FIPS 180-2's "abc").
TEST(source_digest, sha256_of_abc) {
    const std::string abc = "abc";
    EXPECT_EQ(
        hex_of(sha256_of_bytes({reinterpret_cast<const std::uint8_t*>(abc.data()), abc.size()})),
        "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

} // namespace
} // namespace qorlum
