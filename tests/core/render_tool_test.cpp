// qorlum-tool render against the programme rendered in-process from the same installation.
#include "playback/sequencer.h"
#include "state/state_file.h"

#include "programme_support.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <iterator>
#include <map>
#include <sys/wait.h>

namespace qorlum::test {
namespace {

// A file that can't be opened reads as an empty vector, so a missing output shows up as a mismatch
// with the expected bytes.
std::vector<std::uint8_t> file_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Maps each name to its content, so comparing two snapshots reveals added, removed and altered
// files. It doesn't descend into subdirectories.
std::map<std::string, std::vector<std::uint8_t>> snapshot(const std::filesystem::path& dir) {
    std::map<std::string, std::vector<std::uint8_t>> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        files[entry.path().filename().string()] = file_bytes(entry.path());
    }
    return files;
}

// `shell` runs before the tool in the same shell, to set limits the tool inherits.
int run_tool(const std::string& args, const std::string& shell = "") {
    // The shell splits the arguments, so paths passed in must contain no spaces or other
    // characters special to it. The tool's error text is dropped, as only the exit status matters
    // here.
    int status =
        std::system((shell + std::string(QORLUM_TOOL) + " " + args + " 2>/dev/null").c_str());
    // -1 stands for a shell that didn't exit normally and can't be confused with an exit status,
    // which is 0 to 255.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Two musics and three messages, one of them without music, saved as a state file.
void make_installation(installation& inst) {
    inst.write_audio(10, pattern_bytes(9000));
    inst.add_music(inst.p.background_music, 10, 9000, 2500, 12000, 1);
    inst.write_audio(11, pattern_bytes(7000));
    inst.add_music(inst.p.background_music, 11, 7000, 0, 6000, 2, 3, -10);
    // Each slot differs in length and level: 9000, 12000 and 15000 samples of the constants -30,
    // -10 and 10. A message played from the wrong slot therefore changes the output.
    for (std::int16_t slot = 0; slot < 3; ++slot) {
        inst.write_audio(slot, constant_bytes(9000u + 3000u * static_cast<unsigned>(slot),
                                              static_cast<std::int8_t>(20 * slot - 30)));
        inst.add_message(slot, 9000u + 3000u * static_cast<unsigned>(slot), 72,
                         slot == 1 ? static_cast<std::int8_t>(link_user_no_music) : -1);
    }
    // A failed ASSERT returns from this helper only; the calling test carries on. It also requires
    // the helper to return void.
    ASSERT_TRUE(save_state(inst.p));
}

// The programme as the tool must render it: the clock at EPOCH + whole seconds rendered.
programme expected_programme(const std::filesystem::path& dir, std::int64_t samples) {
    // Starts from the saved state on disk, as the tool does, and not from the installation's
    // object in memory.
    program p(dir, [] { return test_now; });
    load_state(p);
    return play(p, samples, [](program& q, std::int64_t rendered) {
        // Integer division keeps the clock still within a second: samples 0 to 11024 are at
        // test_now, sample 11025 is one second later.
        clock_update(q.clock, test_now + static_cast<std::int32_t>(rendered / 11025));
    });
}

TEST(render_tool, writes_the_programme_and_its_events_without_changing_the_installation) {
    installation inst;
    make_installation(inst);
    const auto before = snapshot(inst.dir.path());
    // Output goes to a directory of its own, so that the files written here can't disturb the
    // before and after snapshots.
    temp_dir out_dir;
    const auto wav = out_dir.path() / "preview.wav";
    const auto raw = out_dir.path() / "preview.raw";
    const auto events = out_dir.path() / "events.jsonl";
    constexpr std::int64_t seconds = 13;
    const std::string common = "render " + inst.dir.path().string() + " --start " +
                               std::to_string(test_now) + " --seconds " + std::to_string(seconds);
    ASSERT_EQ(run_tool(common + " --out " + wav.string() + " --events " + events.string()), 0);
    ASSERT_EQ(run_tool(common + " --out " + raw.string()), 0);
    // Compared before expected_programme opens the same directory, so a difference at this point
    // comes from the tool's two runs.
    EXPECT_EQ(snapshot(inst.dir.path()), before);

    const std::int64_t total = seconds * 11025;
    programme want = expected_programme(inst.dir.path(), total);
    std::vector<std::uint8_t> pcm;
    for (std::int16_t s : want.out) {
        // Spells out little-endian order whatever the host's own: -2 is 0xFFFE and becomes FE FF.
        pcm.push_back(static_cast<std::uint8_t>(s & 0xFF));
        pcm.push_back(static_cast<std::uint8_t>((s >> 8) & 0xFF));
    }
    EXPECT_EQ(file_bytes(raw), pcm);

    std::vector<std::uint8_t> w = file_bytes(wav);
    // Must stop the test on a wrong size, because the header checks below index the vector without
    // bounds checks.
    ASSERT_EQ(w.size(), 44 + pcm.size());
    auto u32 = [&](std::size_t at) {
        // Each byte is widened to unsigned before the shift; as an int, a top byte of 0x80 or more
        // would be shifted into the sign bit.
        return std::uint32_t{w[at]} | std::uint32_t{w[at + 1]} << 8 |
               std::uint32_t{w[at + 2]} << 16 | std::uint32_t{w[at + 3]} << 24;
    };
    auto u16 = [&](std::size_t at) { return std::uint32_t{w[at]} | std::uint32_t{w[at + 1]} << 8; };
    EXPECT_EQ(std::string(w.begin(), w.begin() + 4), "RIFF");
    // The RIFF size leaves out its own 8 bytes of tag and length, so it is 44 - 8 = 36 plus the
    // samples.
    EXPECT_EQ(u32(4), 36 + pcm.size());
    EXPECT_EQ(std::string(w.begin() + 8, w.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(u32(16), 16u);
    EXPECT_EQ(u16(20), 1u);     // PCM
    EXPECT_EQ(u16(22), 1u);     // mono
    EXPECT_EQ(u32(24), 11025u); // samples per second
    // Bytes per second: 11025 samples of 2 bytes each.
    EXPECT_EQ(u32(28), 22050u);
    EXPECT_EQ(u16(32), 2u);
    EXPECT_EQ(u16(34), 16u);
    EXPECT_EQ(std::string(w.begin() + 36, w.begin() + 40), "data");
    EXPECT_EQ(u32(40), pcm.size());
    EXPECT_TRUE(std::equal(pcm.begin(), pcm.end(), w.begin() + 44));

    std::ifstream lines(events);
    std::vector<nlohmann::json> got;
    for (std::string line; std::getline(lines, line);) {
        got.push_back(nlohmann::json::parse(line));
    }
    std::vector<event_row> steps;
    for (const event_row& e : want.events) {
        // The in-process run may report a step at or past the end of the rendered span, which the
        // tool isn't expected to list. For 13 seconds the limit is sample 143325. START rows are
        // kept whatever their sample.
        if (e.start || e.sample < total) {
            steps.push_back(e);
        }
    }
    ASSERT_EQ(got.size(), steps.size());
    // Guards against a test that passes because almost nothing happened, such as two empty event
    // lists.
    ASSERT_GT(steps.size(), 6u);
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE("event line " + std::to_string(i));
        EXPECT_EQ(got[i]["sample"], steps[i].sample);
        // A start row is labelled START in place of its phase; its next_state is still compared as
        // a phase.
        EXPECT_EQ(got[i]["state"], steps[i].start ? "START" : phase_name(steps[i].state));
        EXPECT_EQ(got[i]["next_state"], phase_name(steps[i].next_state));
        EXPECT_EQ(got[i]["current_message"], steps[i].current_message);
        EXPECT_EQ(got[i]["current_music"], steps[i].current_music);
        EXPECT_EQ(got[i]["countdown"], steps[i].countdown);
    }
}

// A disk that fills up mid-render leaves a file cut short: that is a failure, not a shorter
// preview. The file size limit lets a header through and refuses the samples; the shell
// ignores SIGXFSZ, so the write past it fails with EFBIG instead of killing the tool.
class render_tool_on_a_full_disk : public ::testing::TestWithParam<const char*> {};

TEST_P(render_tool_on_a_full_disk, fails_with_exit_status_two) {
    installation inst;
    make_installation(inst);
    temp_dir out_dir;
    const auto out = out_dir.path() / (std::string("preview") + GetParam());
    // Two seconds are 44100 bytes of samples. The limit of 8 blocks is 4096 or 8192 bytes,
    // depending on the shell's block size, so the header fits and the samples don't.
    EXPECT_EQ(run_tool("render " + inst.dir.path().string() + " --start " +
                           std::to_string(test_now) + " --seconds 2 --out " + out.string(),
                       "trap '' XFSZ; ulimit -f 8; "),
              2);
}

// The + 1 skips the dot, which GoogleTest doesn't accept in a test name.
INSTANTIATE_TEST_SUITE_P(render_tool, render_tool_on_a_full_disk, ::testing::Values(".wav", ".raw"),
                         [](const auto& info) { return std::string(info.param + 1); });

struct bad_call {
    const char* name;
    std::string args; // after "render"; {dir} is the installation, {out} a file outside it
};

// Each row should be refused for the one thing its name says. The overlong WAV would need 999999 *
// 22050 bytes, about 22 billion, while its 32-bit size fields end near 4.3 billion.
const bad_call kBadCalls[] = {
    {"no_out", "{dir} --start 0 --seconds 1"},
    {"no_start", "{dir} --seconds 1 --out {out}"},
    {"start_not_a_number", "{dir} --start soon --seconds 1 --out {out}"},
    {"negative_seconds", "{dir} --start 0 --seconds -1 --out {out}"},
    {"wav_too_long_for_its_header", "{dir} --start 0 --seconds 999999 --out {out}.wav"},
    {"not_a_directory", "{dir}/nothing --start 0 --seconds 1 --out {out}"},
    {"out_cannot_be_written", "{dir} --start 0 --seconds 1 --out {dir}/nothing/out.raw"},
    {"wav_cannot_be_written", "{dir} --start 0 --seconds 1 --out {dir}/nothing/out.wav"},
    {"extra_argument", "{dir} extra --start 0 --seconds 1 --out {out}"},
};

class render_tool_refuses : public ::testing::TestWithParam<bad_call> {};

TEST_P(render_tool_refuses, with_exit_status_two) {
    installation inst;
    temp_dir out_dir;
    std::string args = GetParam().args;
    for (auto [key, value] :
         {std::pair<std::string, std::string>{"{out}", (out_dir.path() / "o").string()},
          {"{dir}", inst.dir.path().string()}}) {
        // Replaces every occurrence by searching from the start again, so a value must not contain
        // its own key or the loop would never end.
        for (std::size_t at; (at = args.find(key)) != std::string::npos;) {
            args.replace(at, key.size(), value);
        }
    }
    EXPECT_EQ(run_tool("render " + args), 2);
}

INSTANTIATE_TEST_SUITE_P(render_tool, render_tool_refuses, ::testing::ValuesIn(kBadCalls),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace qorlum::test
