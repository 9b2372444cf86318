// The pack reader's parts: the reasons and their texts, the memory byte source, and the survey
// streaming a pack from a file exactly as it reads one held in memory.
#include "pack_support.h"

#include "pack/byte_source.h"
#include "pack/pack_error.h"
#include "pack/pack_survey.h"

#include <gtest/gtest.h>

#include <set>

namespace qorlum::test {
namespace {

TEST(pack_error, every_code_has_its_own_text) {
    std::set<std::string_view> texts;
    const std::string_view fallback = pack_error_text(pack_error::code_count);
    for (int i = 0; i < static_cast<int>(pack_error::code_count); ++i) {
        const auto e = static_cast<pack_error>(i);
        const std::string_view text = pack_error_text(e);
        SCOPED_TRACE(i);
        EXPECT_NE(text, fallback);
        EXPECT_FALSE(text.empty());
        EXPECT_NE(text.back(), '.');
        EXPECT_TRUE(texts.insert(text).second) << "shared text: " << text;
    }
}

struct seek_case {
    const char* name;
    std::int64_t first_read; // bytes read before the move
    bool relative;
    std::int64_t to;
    bool ok;
    std::size_t next_read; // bytes a read of 8 then gets
};

// A source over 10 bytes.
const seek_case kSeekCases[] = {
    {"to_start", 4, false, 0, true, 8},
    {"to_end", 0, false, 10, true, 0},
    {"past_end", 0, false, 11, false, 8},
    {"negative", 0, false, -1, false, 8},
    {"back_over_what_was_read", 8, true, -3, true, 5},
    {"back_before_start", 2, true, -3, false, 8},
    {"forward_to_end", 4, true, 6, true, 0},
    {"forward_past_end", 4, true, 7, false, 6},
};

class memory_seek : public ::testing::TestWithParam<seek_case> {};

TEST_P(memory_seek, moves_only_inside_its_bytes) {
    const seek_case& c = GetParam();
    const bytes data = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    memory_source in(data);
    bytes first(static_cast<std::size_t>(c.first_read));
    ASSERT_EQ(in.read(first), first.size());
    EXPECT_EQ(c.relative ? in.seek_relative(c.to) : in.seek(c.to), c.ok);
    bytes next(8);
    next.resize(in.read(next));
    ASSERT_EQ(next.size(), c.next_read);
    // A refused move leaves the position where it was.
    const std::int64_t at = c.ok ? (c.relative ? c.first_read + c.to : c.to) : c.first_read;
    for (std::size_t i = 0; i < next.size(); ++i) {
        EXPECT_EQ(next[i], data[static_cast<std::size_t>(at) + i]);
    }
}

INSTANTIATE_TEST_SUITE_P(moves, memory_seek, ::testing::ValuesIn(kSeekCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Sounds of several blocks each, one ending exactly at a block end, then a damaged one.
bytes long_pack() {
    descriptor d;
    d.messages.emplace();
    const std::vector<pack_sound> sounds = {{1, random_samples(20000, 1)},
                                            {2, std::vector<std::int8_t>(65536, 0)},
                                            {3, speech_samples()},
                                            {4, random_samples(3000, 2)}};
    for (const pack_sound& s : sounds) {
        d.messages->messages.push_back(message(s.id, s.samples.size()));
    }
    bytes pack = *build_pack(d, sounds);
    pack[pack.size() - 1] ^= 1; // the last stream checksum
    return pack;
}

TEST(pack_survey, a_file_is_streamed_as_memory_is_read) {
    temp_dir dir;
    const bytes pack = long_pack();
    write_file(dir.path() / "p.qor", pack);
    opened_source file = open_file_source(dir.path() / "p.qor");
    ASSERT_TRUE(file.source);
    const pack_survey from_file = survey_pack(*file.source);
    const pack_survey from_memory = survey_pack(pack);

    ASSERT_EQ(from_file.items.size(), 4u);
    ASSERT_EQ(from_memory.items.size(), 4u);
    EXPECT_EQ(from_file.problems, from_memory.problems);
    EXPECT_EQ(from_file.error, pack_error::sound_checksum);
    EXPECT_EQ(from_memory.error, pack_error::sound_checksum);
    EXPECT_EQ(from_file.problems,
              std::vector<std::string>{"item 3: " +
                                       std::string(pack_error_text(pack_error::sound_checksum))});
    EXPECT_EQ(from_file.items[1].stream_bytes, 4096) << "65536 samples of silence";
    // The items lie back to back, from the end of the descriptor to the end of the pack.
    std::int64_t at = 4 + from_file.descriptor_length + 1;
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const surveyed_item& f = from_file.items[i];
        const surveyed_item& m = from_memory.items[i];
        EXPECT_EQ(f.offset, at);
        EXPECT_EQ(m.offset, f.offset);
        EXPECT_EQ(m.stream_bytes, f.stream_bytes);
        EXPECT_TRUE(f.complete);
        EXPECT_EQ(f.checksum_ok, i < 3);
        at += 12 + f.stream_bytes + 1;
    }
    EXPECT_EQ(at, static_cast<std::int64_t>(pack.size()));
}

} // namespace
} // namespace qorlum::test
