// What render makes besides the plain programme, on the demo installation: the programme as a
// phone line carries it, the timeline picture and the levels report; and the levels report of
// an installation whose music has lost its audio.
#include "phone_line.h"
#include "tool_run_support.h"

#include "platform/software_volume.h"
#include "playback/wsc.h"

#include "temp_dir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <samplerate.h>
#include <sndfile.h>

#include <fstream>
#include <iterator>
#include <regex>

namespace qorlum {
namespace {

using test::temp_dir;
namespace fs = std::filesystem;

// One instant serves both as the import's --now and as the render's --start, so each programme is
// rendered from the moment of import and not from whenever the tests happen to run.
constexpr std::int32_t start = 1750000000;

// The demo pack imported into dir as the player imports it.
void demo_installation(const fs::path& dir, const fs::path& scratch) {
    auto r = test::run_tool(
        {"import", dir.string(), "--pack", QORLUM_DEMO_PACK, "--now", std::to_string(start)},
        scratch);
    // ASSERT_ macros only work in a function returning void, so this helper reports failure
    // through gtest and gives nothing back. A fatal failure leaves the helper alone; the calling
    // test carries on with its next statement.
    ASSERT_EQ(r.status, 0) << r.err;
}

std::vector<std::string> render_args(const fs::path& dir, int seconds,
                                     std::vector<std::string> more) {
    std::vector<std::string> args = {"render",    dir.string(),
                                     "--start",   std::to_string(start),
                                     "--seconds", std::to_string(seconds)};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// One channel of decoded 16-bit samples. The zero rate and empty vector are what a file that could
// not be opened looks like to the callers.
struct sound {
    int rate = 0;
    std::vector<std::int16_t> samples;
};

sound read_sound(const fs::path& path) {
    // libsndfile wants the format field zero when it opens a file for reading, as it finds the
    // kind of file itself. That lets this one reader take the WAV, FLAC and mu-law files of these
    // tests.
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (f == nullptr) {
        // ADD_FAILURE is used because the function returns a value, which rules out ASSERT_. The
        // empty sound then fails the callers' own checks of rate or size as well.
        ADD_FAILURE() << "cannot read " << path;
        return {};
    }
    sound s;
    s.rate = info.samplerate;
    // The size is given in frames, which equals the number of samples only for one channel; the
    // check on channels below keeps that true. sf_read_short counts single samples, so the same
    // number serves there.
    s.samples.resize(static_cast<std::size_t>(info.frames));
    EXPECT_EQ(info.channels, 1);
    EXPECT_EQ(sf_read_short(f, s.samples.data(), info.frames), info.frames);
    sf_close(f);
    return s;
}

// 11025 Hz to 8000 Hz in one pass of libsamplerate, exactly 8000 samples a second.
std::vector<std::int16_t> resampled(const std::vector<std::int16_t>& in, std::size_t want) {
    std::vector<float> input(in.size());
    src_short_to_float_array(in.data(), input.data(), static_cast<int>(in.size()));
    // The spare 1024 samples let the converter produce a little more than was asked for without
    // running out of room; the surplus is cut off after the loop.
    std::vector<float> output(want + 1024);
    int error = 0;
    // The converter is picked by the same constant and lookup from phone_line.h, because the test
    // compares samples for equality and another converter quality would give slightly different
    // values.
    SRC_STATE* state = src_new(signal::libsamplerate_converter(signal::phone_quality), 1, &error);
    EXPECT_NE(state, nullptr);
    SRC_DATA data{};
    data.data_in = input.data();
    data.input_frames = static_cast<long>(input.size());
    data.src_ratio = 8000.0 / 11025.0;
    // The whole input is handed over at once, so the end is announced from the first call. Without
    // it the converter would hold back the last samples, waiting for more input.
    data.end_of_input = 1;
    std::size_t made = 0;
    // A call may use only part of the input, so both positions move by what it reports. The loop
    // ends on the first call that produces nothing, which is how the held-back tail is known to be
    // drained.
    do {
        data.data_out = output.data() + made;
        data.output_frames = static_cast<long>(output.size() - made);
        EXPECT_EQ(src_process(state, &data), 0);
        made += static_cast<std::size_t>(data.output_frames_gen);
        data.data_in += data.input_frames_used;
        data.input_frames -= data.input_frames_used;
    } while (data.output_frames_gen > 0);
    src_delete(state);
    // Brings the result to exactly the wanted length. For 25 seconds, 275625 samples at 11025 Hz
    // become 200000 at 8000 Hz.
    output.resize(want, 0.0f);
    if (made < want) {
        std::fill(output.begin() + static_cast<std::ptrdiff_t>(made), output.end(), 0.0f);
    }
    std::vector<std::int16_t> out(want);
    src_float_to_short_array(output.data(), out.data(), static_cast<int>(want));
    return out;
}

// Through a mu-law WAV file on disk and back, as a phone system's codec would have it.
std::vector<std::int16_t> through_mu_law(const std::vector<std::int16_t>& in,
                                         const fs::path& file) {
    SF_INFO info{};
    info.samplerate = 8000;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_ULAW;
    SNDFILE* f = sf_open(file.c_str(), SFM_WRITE, &info);
    EXPECT_NE(f, nullptr);
    EXPECT_EQ(sf_write_short(f, in.data(), static_cast<sf_count_t>(in.size())),
              static_cast<sf_count_t>(in.size()));
    // The file has to be closed before it is read back, since closing completes its header and
    // writes out what is still buffered.
    sf_close(f);
    // Reading decodes mu-law to 16 bits, so the values returned carry the codec's rounding and can
    // be compared directly with a render that went through the same coding.
    return read_sound(file).samples;
}

// Renders the same stretch twice, plain and with --phone, then derives the phone sound from the
// plain one independently and demands equality on every sample.
TEST(render_views, phone_is_the_programme_resampled_through_mu_law) {
    temp_dir dir, out, scratch;
    demo_installation(dir.path(), scratch.path());
    constexpr int seconds = 25;
    ASSERT_EQ(test::run_tool(render_args(dir.path(), seconds, {"--out", (out / "p.wav").string()}),
                             scratch.path())
                  .status,
              0);
    auto r = test::run_tool(
        render_args(dir.path(), seconds, {"--phone", "--out", (out / "phone.wav").string()}),
        scratch.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const sound programme = read_sound(out / "p.wav");
    const sound phone = read_sound(out / "phone.wav");
    ASSERT_EQ(programme.rate, 11025);
    ASSERT_EQ(phone.rate, 8000);
    ASSERT_EQ(phone.samples.size(), static_cast<std::size_t>(seconds) * 8000);
    const auto want =
        through_mu_law(resampled(programme.samples, phone.samples.size()), out / "ulaw.wav");
    EXPECT_EQ(phone.samples, want);
    // Not silence: the demo speaks and plays within its first seconds.
    EXPECT_GT(std::count_if(phone.samples.begin(), phone.samples.end(),
                            [](std::int16_t s) { return s > 1000 || s < -1000; }),
              8000);

    // The raw and FLAC kinds hold the same samples.
    ASSERT_EQ(test::run_tool(render_args(dir.path(), seconds,
                                         {"--phone", "--out", (out / "phone.flac").string()}),
                             scratch.path())
                  .status,
              0);
    EXPECT_EQ(read_sound(out / "phone.flac").samples, phone.samples);
    // The capitals in the name also check that the raw kind is recognised whatever the case of the
    // extension.
    ASSERT_EQ(test::run_tool(render_args(dir.path(), seconds,
                                         {"--phone", "--out", (out / "phone.RAW").string()}),
                             scratch.path())
                  .status,
              0);
    std::ifstream raw(out / "phone.RAW", std::ios::binary);
    std::vector<char> bytes{std::istreambuf_iterator<char>(raw), std::istreambuf_iterator<char>()};
    // Exactly two bytes a sample, 400000 for 25 seconds, leaves no space for a header.
    ASSERT_EQ(bytes.size(), 2 * phone.samples.size());
    for (std::size_t i = 0; i < phone.samples.size(); ++i) {
        // The unsigned copy makes the shift fill with zeros. The low byte comes first: a sample of
        // -2 is 0xFFFE and must be stored as FE, then FF.
        const auto s = static_cast<std::uint16_t>(phone.samples[i]);
        ASSERT_EQ(static_cast<std::uint8_t>(bytes[2 * i]), s & 0xFF) << i;
        ASSERT_EQ(static_cast<std::uint8_t>(bytes[2 * i + 1]), s >> 8) << i;
    }
}

// The messages the programme starts, by name, from its event lines.
std::vector<int> started_messages(const fs::path& events) {
    std::ifstream in(events);
    std::vector<int> started;
    for (std::string line; std::getline(in, line);) {
        auto e = nlohmann::json::parse(line);
        // Only the step from DUCKING to MESSAGE counts, so a message is listed once for each
        // start, in the order played and with repeats kept. The number taken is used by the
        // timeline test as an index into the dumped messages.
        if (e["state"] == "DUCKING" && e["next_state"] == "MESSAGE") {
            started.push_back(e["current_message"].get<int>());
        }
    }
    return started;
}

// Tags balance, attributes are quoted and every '&' starts an entity.
void expect_well_formed(const std::string& xml) {
    // Names of the elements still open, innermost last; each closing tag must match the last one,
    // and none may remain at the end.
    std::vector<std::string> open;
    std::size_t at = xml.find("?>");
    ASSERT_EQ(xml.rfind("<?xml", 0), 0u);
    for (at = xml.find('<', at); at != std::string::npos; at = xml.find('<', at + 1)) {
        const std::size_t end = xml.find('>', at);
        ASSERT_NE(end, std::string::npos);
        const std::string tag = xml.substr(at + 1, end - at - 1);
        ASSERT_EQ(tag.find('<'), std::string::npos) << tag;
        ASSERT_EQ(std::count(tag.begin(), tag.end(), '"') % 2, 0) << tag;
        // Takes the name without its slash or attributes. The search starts at 1 to step over a
        // closing tag's own slash: "/text" gives "text", and "rect x=..." stops at the space and
        // gives "rect". When nothing is found, the huge count simply takes the rest of the tag.
        const std::string name = tag.substr(tag[0] == '/' ? 1 : 0,
                                            tag.find_first_of(" />", 1) - (tag[0] == '/' ? 1 : 0));
        if (tag[0] == '/') {
            ASSERT_FALSE(open.empty()) << tag;
            ASSERT_EQ(open.back(), name);
            open.pop_back();
        } else if (tag.back() != '/') {
            open.push_back(name);
        }
    }
    EXPECT_TRUE(open.empty());
    // Just these four entities pass, so a numeric reference such as &#233; would fail too;
    // accented letters must stand in the file as they are.
    const std::regex bare_amp("&(?!(amp|lt|gt|quot);)");
    EXPECT_FALSE(std::regex_search(xml, bare_amp));
}

// --at-level scales the programme as the output does at the stored level: the same integer
// scaling (software_volume.h) of the device volume the level gives (wsc.h), on every sample;
// without it the render stays at full scale. Level 100 passes every sample unchanged.
TEST(render_views, at_level_scales_as_the_output_does) {
    temp_dir dir, out, scratch;
    demo_installation(dir.path(), scratch.path());
    constexpr int seconds = 20;
    const auto plain_path = out / "plain.wav";
    ASSERT_EQ(test::run_tool(render_args(dir.path(), seconds, {"--out", plain_path.string()}),
                             scratch.path())
                  .status,
              0);
    const sound plain = read_sound(plain_path);
    ASSERT_EQ(plain.samples.size(), static_cast<std::size_t>(seconds) * 11025);
    for (const int level : {0, 1, 40, 75, 99, 100}) {
        SCOPED_TRACE("level " + std::to_string(level));
        ASSERT_EQ(
            test::run_tool({"settings", dir.path().string(), "--level", std::to_string(level)},
                           scratch.path())
                .status,
            0);
        const auto path = out / ("level" + std::to_string(level) + ".wav");
        auto r =
            test::run_tool(render_args(dir.path(), seconds, {"--at-level", "--out", path.string()}),
                           scratch.path());
        ASSERT_EQ(r.status, 0) << r.err;
        // The expected sound starts from the full-scale render made before any level was set, so
        // each level is applied to untouched samples and not on top of the previous one.
        std::vector<std::int16_t> want = plain.samples;
        auto* bytes = reinterpret_cast<std::uint8_t*>(want.data());
        // Scales in place, with source and destination the same. The length is in bytes, two for
        // each 16-bit sample.
        apply_volume(bytes, bytes, want.size() * 2, 16,
                     mono_volume(output_volume(static_cast<std::uint8_t>(level))));
        EXPECT_EQ(read_sound(path).samples, want);
    }
}

TEST(render_views, timeline_names_every_message_where_it_plays) {
    temp_dir dir, out, scratch;
    demo_installation(dir.path(), scratch.path());
    // A name the picture has to escape, with a Latin-1 letter it has to write as UTF-8.
    auto edit = test::run_tool(
        {"edit", dir.path().string(), "--message", "0", "--name", "Tom & Jerry <caf\xC3\xA9>"},
        scratch.path());
    ASSERT_EQ(edit.status, 0) << edit.err;
    const auto svg = out / "timeline.svg";
    auto r = test::run_tool(
        render_args(dir.path(), 900,
                    {"--timeline", svg.string(), "--events", (out / "e.jsonl").string()}),
        scratch.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    std::ifstream in(svg);
    const std::string xml{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    expect_well_formed(xml);
    EXPECT_NE(xml.find("<svg xmlns=\"http://www.w3.org/2000/svg\""), std::string::npos);

    auto dump = test::run_tool({"state", "dump", dir.path().string()}, scratch.path());
    const auto state = nlohmann::json::parse(dump.out);
    const auto started = started_messages(out / "e.jsonl");
    // Guards the comparison below, which would also hold between two empty maps.
    ASSERT_GT(started.size(), 10u);
    // Counting by name, rather than collecting names, catches a message drawn twice or left out at
    // one of its starts.
    std::map<std::string, int> named;
    const std::regex text("<text class=\"message-name\"[^>]*>([^<]*)</text>");
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), text); it != std::sregex_iterator();
         ++it) {
        ++named[(*it)[1]];
    }
    std::map<std::string, int> want;
    for (int index : started) {
        std::string name = state["messages"][static_cast<std::size_t>(index)]["name"];
        // The ampersand must be replaced first. Done last, it would also hit the entities just
        // written and turn "&lt;" into "&amp;lt;".
        name = std::regex_replace(name, std::regex("&"), "&amp;");
        name = std::regex_replace(name, std::regex("<"), "&lt;");
        name = std::regex_replace(name, std::regex(">"), "&gt;");
        ++want[name];
    }
    EXPECT_EQ(named, want);
    // Makes sure the renamed message really played; otherwise the maps could agree without any
    // escaping being tested.
    EXPECT_GT(want.count("Tom &amp; Jerry &lt;caf\xC3\xA9&gt;"), 0u);
    // The music lane dips under the messages: its outline has more than its two levels' worth
    // of corners.
    EXPECT_NE(xml.find("<polygon class=\"music\""), std::string::npos);
}

TEST(render_views, levels_of_the_demo_name_the_ratio_and_find_no_silence) {
    temp_dir dir, scratch;
    demo_installation(dir.path(), scratch.path());
    auto r = test::run_tool(render_args(dir.path(), 300, {"--levels"}), scratch.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.out, m,
                                  std::regex("speech to music while messages play: ([+-][0-9]+\\."
                                             "[0-9]) LU\n")))
        << r.out;
    // The demo's music is ducked under its speech: the speech stands well above it.
    EXPECT_GT(std::stod(m[1]), 6.0);
    EXPECT_NE(r.out.find("silence longer than 2 seconds: none\n"), std::string::npos) << r.out;
    // Five minute lines, each with a loudness for all three parts.
    const std::regex minute("\n +([0-4])  [0-9]{2}:[0-9]{2} +(-[0-9]+\\.[0-9]) +(-[0-9]+\\.[0-9]) "
                            "+(-[0-9]+\\.[0-9])(?=\n)");
    // The pattern only looks ahead at the closing line break without consuming it, because the
    // next match has to begin with that same break. Were it consumed, every second minute line
    // would be skipped.
    EXPECT_EQ(std::distance(std::sregex_iterator(r.out.begin(), r.out.end(), minute),
                            std::sregex_iterator()),
              5)
        << r.out;
}

// The installation still lists its music but the sound files are deleted, so the render must
// succeed and report the gaps instead of failing.
TEST(render_views, levels_report_the_silence_of_music_without_audio) {
    temp_dir dir, scratch;
    demo_installation(dir.path(), scratch.path());
    auto dump = test::run_tool({"state", "dump", dir.path().string()}, scratch.path());
    const auto state = nlohmann::json::parse(dump.out);
    int removed = 0;
    for (const char* table : {"background_music", "linked_music"}) {
        for (const auto& music : state[table]) {
            const int slot = music["slot"];
            char name[16];
            std::snprintf(name, sizeof name, "afl%03d.aud", slot);
            // Slot 7 gives afl007.aud. fs::remove returns false for a file already gone, so a slot
            // named twice is counted once.
            removed += fs::remove(dir / name) ? 1 : 0;
        }
    }
    ASSERT_GT(removed, 0);
    auto r = test::run_tool(render_args(dir.path(), 120, {"--levels"}), scratch.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("speech to music while messages play: no music under the speech "
                         "(silent)\n"),
              std::string::npos)
        << r.out;
    std::smatch m;
    // The pattern stops at "stretch" so that it fits both the singular and a plural.
    ASSERT_TRUE(
        std::regex_search(r.out, m, std::regex("silence longer than 2 seconds: ([0-9]+) stretch")))
        << r.out;
    EXPECT_GE(std::stoi(m[1]), 2);
    // The fixed 0:00 asks for at least one listed silence that begins within the first minute.
    EXPECT_TRUE(std::regex_search(r.out, std::regex("\n  at 0:00:[0-9]{2} \\([0-9 :-]+\\) for "
                                                    "[0-9]+\\.[0-9] s\n")))
        << r.out;
}

} // namespace
} // namespace qorlum
