// qorlum-tool message add|list|delete, run as the program it is: a file becomes a new user
// message exactly as a recording of its samples would, an abandoned recording or a failed write
// leaves the installation as it was, and list and delete do what the record dialog's list and
// Delete do.
#include "core/library_support.h"
#include "core/recording_support.h"
#include "file_size_limit.h"
#include "pack_fixture_support.h"
#include "tool_run_support.h"

#include "library/install_lock.h"
#include "model/program.h"
#include "recording/capture_path.h"
#include "recording/user_messages.h"
#include "state/state_file.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <string>
#include <vector>

namespace qorlum {
namespace {

using nlohmann::json;
using test::temp_dir;
namespace fs = std::filesystem;

// Given to each `add` as --now, so that the id and the dates in the new entry can be compared with
// fixed numbers.
constexpr const char* now_text = "1750000000";

// Syllables of a 300 Hz tone of changing loudness with short pauses, as a voice gives them,
// `seconds` long at `rate`, riding on a DC offset the capture filter takes away.
std::vector<std::int16_t> spoken(double seconds, int rate) {
    std::vector<std::int16_t> out;
    const int n = static_cast<int>(seconds * rate);
    for (int i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / rate;
        // Each quarter second has 0.18 s of tone and 0.07 s of pause, and the tone's loudness
        // moves between 0.3 and 0.9.
        const double syllable = std::fmod(t, 0.25) < 0.18 ? 0.3 + 0.6 * std::fabs(std::sin(t)) : 0;
        // The highest sample is about 500 + 9000 * 0.9 = 8600, well inside 16 bits. The 500 stays
        // in the pauses too, so they are not plain zeros.
        out.push_back(
            static_cast<std::int16_t>(500 + 9000 * syllable * std::sin(2 * M_PI * 300 * t)));
    }
    return out;
}

// What a recording of `samples` leaves as stored audio: the bytes up to the message's length.
std::vector<std::int8_t> recorded(const std::vector<std::int16_t>& samples, std::int32_t& length) {
    // One state goes through every buffer of the recording, so that what it gathers, the histogram
    // among it, covers all the samples.
    capture_state state;
    // capture_buffer takes a writable span, so it works on a copy and the caller's samples stay as
    // they are.
    std::vector<std::int16_t> filtered = samples;
    // Rounds the length up to whole buffers and fills the rest with zeros, because the span below
    // has a fixed size and must not reach past the end. With buffers of 1024, for instance, 44100
    // samples would grow to 44 buffers, 45056 samples.
    filtered.resize((samples.size() + capture_buffer_samples - 1) / capture_buffer_samples *
                    capture_buffer_samples);
    for (std::size_t at = 0; at < filtered.size(); at += capture_buffer_samples) {
        capture_buffer(state, std::span<std::int16_t, capture_buffer_samples>(
                                  filtered.data() + at, capture_buffer_samples));
    }
    temp_dir dir;
    audio_store store(dir.path());
    // Runs only after the loop, since it needs the histogram of the complete recording.
    const auto run = test::process(store, filtered, state.histogram);
    length = run.audio.length;
    // The smaller of the two sizes keeps the copy inside the file's bytes, whatever length was
    // reported.
    return {run.file.begin(), run.file.begin() + std::min<std::size_t>(length, run.file.size())};
}

// Finds the audio through the slot in the tool's JSON entry and cuts it to the entry's length, as
// recorded() does, so the two can be compared directly. A file that is not there gives an empty
// result, which then fails the caller's comparison.
std::vector<std::int8_t> stored(const fs::path& dir, const json& entry) {
    const auto bytes = test::read_bytes(dir / audio_file_name(entry["slot"].get<int>()));
    if (!bytes) {
        return {};
    }
    const std::size_t n = std::min<std::size_t>(entry["length"].get<std::size_t>(), bytes->size());
    return {bytes->begin(), bytes->begin() + static_cast<std::ptrdiff_t>(n)};
}

// `dir` is the installation, `files` holds the input audio and `scratch` is handed to the tool
// runner. They are kept apart so that a snapshot of `dir` shows only what the tool did there and
// not the test's own input files.
struct message_tool : testing::Test {
    temp_dir dir, scratch, files;

    // `more` goes to the end of the command line, after the fixed --now, so a test can add options
    // such as --name.
    test::tool_result add(const fs::path& audio, std::vector<std::string> more = {}) {
        std::vector<std::string> args = {"message",      "add",   dir.path(),
                                         audio.string(), "--now", now_text};
        args.insert(args.end(), more.begin(), more.end());
        return test::run_tool(args, scratch.path());
    }
    // For more than one channel the samples must already be interleaved.
    fs::path wav(const char* name, const std::vector<std::int16_t>& samples, int rate = 11025,
                 int channels = 1) {
        test::write_wav_16(files / name, static_cast<std::uint32_t>(rate),
                           static_cast<std::uint16_t>(channels), samples);
        return files / name;
    }
};

TEST_F(message_tool, add_stores_what_a_recording_of_the_same_samples_stores) {
    const auto samples = spoken(4.0, 11025);
    const auto r = add(wav("speech.wav", samples), {"--name", "Back at nine"});
    ASSERT_EQ(r.status, 0) << r.err;
    const json entry = json::parse(r.out);
    EXPECT_EQ(entry["index"], 0);
    EXPECT_EQ(entry["name"], "Back at nine");
    EXPECT_EQ(entry["music_link"], -3);
    EXPECT_EQ(entry["id"], 1750000000);
    EXPECT_EQ(entry["commence"], 1750000000);
    // 1209600 seconds is 14 days of 86400 seconds.
    EXPECT_EQ(entry["expiry"], 1750000000 + 1209600);
    EXPECT_EQ(entry["importance"], 85);
    EXPECT_TRUE(entry.contains("speech_level"));
    std::int32_t length = 0;
    const auto expected = recorded(samples, length);
    EXPECT_EQ(entry["length"], length);
    // Most of the four seconds must survive. Without this check the comparison below would also
    // pass if both sides had come out empty or very short.
    EXPECT_GT(length, 3 * 11025);
    EXPECT_EQ(stored(dir.path(), entry), expected);
    EXPECT_FALSE(fs::exists(dir / "rec.tmp"));

    // The installation names it from now on.
    program p(dir.path());
    // Reads the saved state afresh, so the entry is checked as the next start would find it and
    // not just as the tool printed it.
    load_state(p);
    ASSERT_EQ(p.messages.count, 1);
    EXPECT_EQ(p.messages.items[0].slot, entry["slot"].get<int>());
}

TEST_F(message_tool, add_mixes_and_resamples_other_files) {
    // Stereo at 22050: left speaks, right is silent, so the mix is the speech at half level.
    std::vector<std::int16_t> stereo;
    for (std::int16_t s : spoken(4.0, 22050)) {
        stereo.push_back(s);
        // The zero is the right channel's sample of the same frame; leaving it out would turn the
        // speech into both channels in turn.
        stereo.push_back(0);
    }
    const auto r = add(wav("stereo.wav", stereo, 22050, 2));
    ASSERT_EQ(r.status, 0) << r.err;
    const json entry = json::parse(r.out);
    EXPECT_GT(entry["length"].get<int>(), 3 * 11025);
    // 4 s at 22050 is 88200 frames, which must come down to about 44100 samples at 11025. The
    // limit of 45124 leaves 1024 samples to spare, while audio that was never resampled would be
    // far over it.
    EXPECT_LE(entry["length"].get<int>(), 4 * 11025 + 1024);
    // stored() returns fewer bytes when the file is shorter than the entry says, so equal sizes
    // show that the full length is on disk.
    EXPECT_EQ(stored(dir.path(), entry).size(), entry["length"].get<std::size_t>());
}

// Abandoned recordings and inputs that cannot be read: one line, and nothing in the
// installation changed.
struct refused_case {
    // Also chooses the input: the test body compares it with the names it knows how to prepare.
    const char* name;
    int status;
    const char* says;
};

// message_tool already derives from testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class message_add_refused : public message_tool,
                            public testing::WithParamInterface<refused_case> {};

TEST_P(message_add_refused, one_line_and_the_installation_as_it_was) {
    const auto& c = GetParam();
    // A first message gives the installation a state file and a sound, so the snapshot has
    // something that a bad `add` could disturb.
    ASSERT_EQ(add(wav("first.wav", spoken(3.0, 11025))).status, 0);
    const auto before = test::snapshot(dir.path());
    // The row named `missing` has no branch below, so this path is never created and the tool is
    // given a file that does not exist.
    fs::path input = files / "input";
    const std::string name = c.name;
    if (name == "silent") {
        input = wav("silent.wav", std::vector<std::int16_t>(5 * 11025, 0));
    } else if (name == "two_seconds") {
        // Exactly two seconds, the upper edge of what is refused as too short.
        input = wav("short.wav", spoken(2.0, 11025));
    } else if (name == "only_noise") {
        // A hum that never reaches the start threshold, even at the quiet recording's
        // largest gain (32767 x 61 is the first product above it).
        std::vector<std::int16_t> hum(6 * 11025);
        for (std::size_t i = 0; i < hum.size(); ++i) {
            hum[i] = static_cast<std::int16_t>(50 * std::sin(2 * M_PI * 300 * i / 11025.0));
        }
        input = wav("noise.wav", hum);
    } else if (name == "not_audio") {
        test::write_bytes(input, std::vector<std::uint8_t>(5000, 'x'));
    } else if (name == "a_directory") {
        fs::create_directory(input);
    }
    const auto r = add(input);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(test::snapshot(dir.path()), before);
}

// Status 1 goes with audio that was read but makes no message, status 2 with input that could not
// be read as audio at all.
INSTANTIATE_TEST_SUITE_P(cases, message_add_refused,
                         testing::Values(refused_case{"silent", 1, "no speech"},
                                         refused_case{"two_seconds", 1, "2 seconds or shorter"},
                                         refused_case{"only_noise", 1, "no speech"},
                                         refused_case{"missing", 2, "cannot read"},
                                         refused_case{"a_directory", 2, "cannot read"},
                                         refused_case{"not_audio", 2, "bad audio file"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(message_tool, a_full_disk_leaves_the_installation_as_it_was) {
    ASSERT_EQ(add(wav("first.wav", spoken(3.0, 11025))).status, 0);
    // Stored audio takes one byte a sample, so eight seconds come to about 88200 bytes, well over
    // the limit of 60000 set below. The three seconds of the first message, about 33000, would
    // have fitted.
    const auto input = wav("speech.wav", spoken(8.0, 11025));
    const auto before = test::snapshot(dir.path());
    test::tool_result r;
    {
        // The inner block keeps the limit to this one run; the snapshot afterwards is taken
        // without it.
        const test::file_size_limit limit(60000); // the state file fits, the recording not
        r = add(input);
    }
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("cannot write"), std::string::npos) << r.err;
    EXPECT_EQ(test::snapshot(dir.path()), before);
}

TEST_F(message_tool, a_full_table_takes_no_new_message) {
    {
        program p(dir.path());
        // Every record gets its own slot and a small file for that slot, so the table is full and
        // each entry has its sound on disk.
        for (int i = 0; i < message_capacity; ++i) {
            mes_blk m = test::sample_message(i);
            m.slot = static_cast<std::int16_t>(i);
            p.messages.items[static_cast<std::size_t>(i)] = m;
            test::write_bytes(p.store.path_of(i), {1, 2, 3});
        }
        p.messages.count = message_capacity;
        ASSERT_TRUE(save_state(p));
    }
    const auto before = test::snapshot(dir.path());
    const auto r = add(wav("speech.wav", spoken(3.0, 11025)));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("message table is full"), std::string::npos) << r.err;
    EXPECT_EQ(test::snapshot(dir.path()), before);
}

TEST_F(message_tool, list_and_delete_as_the_record_dialog) {
    {
        // A pack message first: it is not listed and cannot be deleted here.
        program p(dir.path());
        mes_blk m = test::sample_message(1);
        // Marks the record as something other than a user message; those made by `add` carry -3.
        m.music_link = -1;
        m.slot = 7;
        p.messages.items[0] = m;
        p.messages.count = 1;
        test::write_bytes(p.store.path_of(7), {1, 2, 3});
        ASSERT_TRUE(save_state(p));
    }
    ASSERT_EQ(add(wav("a.wav", spoken(3.0, 11025)), {"--name", "First"}).status, 0);
    ASSERT_EQ(add(wav("b.wav", spoken(3.5, 11025)), {"--name", "Second"}).status, 0);
    auto list = test::run_tool({"message", "list", dir.path()}, scratch.path());
    ASSERT_EQ(list.status, 0) << list.err;
    json rows = json::parse(list.out);
    ASSERT_EQ(rows.size(), 2u);
    // The index is the place in the whole table, not in the list: the pack message holds 0, so the
    // first user message is 1.
    EXPECT_EQ(rows[0]["index"], 1);
    EXPECT_EQ(rows[0]["name"], "First");
    EXPECT_EQ(rows[1]["index"], 2);
    // Kept now, because the deleted record reports -1 as its slot and the file's name could no
    // longer be worked out from it.
    const int first_slot = rows[0]["slot"];

    // In turn: the pack message, a place past the last record, a negative number and no number at
    // all. The snapshot is taken anew for each, so a change is blamed on the word that caused it.
    for (const char* bad : {"0", "3", "-1", "x"}) {
        const auto before = test::snapshot(dir.path());
        const auto r = test::run_tool({"message", "delete", dir.path(), bad}, scratch.path());
        EXPECT_EQ(r.status, 2) << bad;
        EXPECT_EQ(test::snapshot(dir.path()), before) << bad;
    }
    const auto del = test::run_tool({"message", "delete", dir.path(), "1"}, scratch.path());
    ASSERT_EQ(del.status, 0) << del.err;
    EXPECT_EQ(json::parse(del.out)["slot"], -1);
    EXPECT_FALSE(fs::exists(dir / audio_file_name(first_slot)));
    // The pack message's sound must outlive the deletion of another record.
    EXPECT_TRUE(fs::exists(dir / audio_file_name(7)));

    list = test::run_tool({"message", "list", dir.path()}, scratch.path());
    rows = json::parse(list.out);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["name"], "Second");
    // The freed record is the next new message's.
    const auto again = add(wav("c.wav", spoken(3.0, 11025)));
    ASSERT_EQ(again.status, 0) << again.err;
    // Index 1 shows that deleting leaves a gap in the table; had "Second" moved down to fill it,
    // the new message would have come after it.
    EXPECT_EQ(json::parse(again.out)["index"], 1);
}

} // namespace
} // namespace qorlum
