// qorlum-tool pack build never writes over one of its own inputs: the manifest or an audio
// file it names, by the same path, another spelling of it or a link to it.
#include "core/library_support.h"
#include "pack_fixture_support.h"
#include "tool_run_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

namespace qorlum {
namespace {

using test::temp_dir;
namespace fs = std::filesystem;

// One output path the build has to refuse. The path is a callable because the rows are built
// before any test has its directory; the test calls it after SetUp has put the inputs there.
struct output_case {
    const char* name;
    std::function<fs::path(const fs::path& dir)> output; // made in dir, may be a link
    std::vector<std::string> extra;                      // more options of the build
};

// GoogleTest finds this by argument-dependent lookup, so it stays in the namespace of output_case;
// a failure then shows the case's name instead of the object's raw bytes.
void PrintTo(const output_case& c, std::ostream* os) {
    *os << c.name;
}

// The link becomes part of dir, so it has to be made before a snapshot is taken. A second call for
// the same dir throws, because link.qor is already there.
fs::path link_to(const fs::path& dir, const char* target) {
    fs::create_symlink(dir / target, dir / "link.qor");
    return dir / "link.qor";
}

class pack_build_output : public testing::TestWithParam<output_case> {
protected:
    void SetUp() override {
        fs::create_directory(dir / "audio");
        test::write_wav(dir / "audio" / "voice.wav", 4000);
        test::write_wav(dir / "audio" / "tune.wav", 6000);
        const std::string manifest =
            R"({"messages": [{"name": "Hello", "audio": "audio/voice.wav"}],)"
            R"( "background_music": [{"audio": "audio/tune.wav"}]})";
        test::write_bytes(dir / "m.json", {manifest.begin(), manifest.end()});
    }
    test::tool_result build(const fs::path& output, const std::vector<std::string>& extra) {
        std::vector<std::string> args{"pack", "build", (dir / "m.json").string()};
        args.insert(args.end(), extra.begin(), extra.end());
        args.insert(args.end(), {"-o", output.string()});
        return test::run_tool(args, scratch.path());
    }
    // The tool runs get scratch, apart from dir, so what a run puts there cannot show up as a
    // change in the snapshot of the inputs.
    temp_dir dir, scratch;
};

// The control for the refusals: the same inputs build when the output is a fresh path. As a TEST_F
// it has no parameter, so GetParam must not be called here.
TEST_F(pack_build_output, new_path_is_written) {
    const auto r = build(dir / "pack.qor", {});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_GT(fs::file_size(dir / "pack.qor"), 1000u);
}

TEST_P(pack_build_output, own_input_is_refused_and_kept) {
    const fs::path output = GetParam().output(dir.path());
    // Taken after the output callable has run, which may have added a link. Equal snapshots then
    // mean that the refused build left the directory as it found it.
    const auto before = test::snapshot(dir.path());
    const auto r = build(output, GetParam().extra);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find("output would overwrite an input"), std::string::npos) << r.err;
    EXPECT_EQ(test::snapshot(dir.path()), before);
}

INSTANTIATE_TEST_SUITE_P(
    cases, pack_build_output,
    testing::Values(
        output_case{"the_manifest", [](const fs::path& d) { return d / "m.json"; }, {}},
        output_case{"an_audio_file", [](const fs::path& d) { return d / "audio/tune.wav"; }, {}},
        output_case{"another_spelling",
                    [](const fs::path& d) { return d / "audio/../audio/./voice.wav"; },
                    {}},
        output_case{
            "link_to_the_manifest", [](const fs::path& d) { return link_to(d, "m.json"); }, {}},
        output_case{"link_to_an_audio_file",
                    [](const fs::path& d) { return link_to(d, "audio/voice.wav"); },
                    {}},
        output_case{"disks_over_the_manifest",
                    [](const fs::path& d) { return d / "m.json"; },
                    {"--disks", "2"}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace qorlum
