// The compressed stream: hand-made streams with known samples, streams split into blocks at
// every byte, and the encoder's round trip on real and random audio.
#include "pack_support.h"

#include "library/bytes.h"
#include "pack/stream_decoder.h"
#include "pack/stream_encoder.h"

#include <gtest/gtest.h>

#include <functional>

namespace qorlum::test {
namespace {

struct decoded {
    bytes samples;
    decode_result result;
    decoder_state state;
};

decoded decode_all(std::span<const std::uint8_t> stream, std::uint32_t length) {
    decoded d;
    d.state = start_state(length);
    std::array<std::uint8_t, decoder_output_block> out{};
    memory_sink sink;
    d.result = decode_block(d.state, stream, out, sink);
    d.samples = sink.data;
    return d;
}

// A stream followed by its checksum byte, as an item carries it.
bytes with_checksum(bytes stream) {
    const std::uint8_t sum = checksum(stream);
    stream.push_back(sum);
    return stream;
}

struct stream_case {
    const char* name;
    bytes stream; // without the checksum byte
    std::uint32_t length;
    std::vector<std::int8_t> samples;
    bool canonical; // exactly what the encoder writes for these samples
};

const stream_case kStreamCases[] = {
    // Two groups of width 0 in one byte: the prediction alone, silence from the start state.
    {"width0_two_groups", {0x00}, 16, std::vector<std::int8_t>(16, 0), true},
    // Width 1: code 0 is d = -1, code 1 is d = 0; the prediction stays 0 at these levels.
    {"width1_codes", {0x14, 0xC0}, 8, {-1, 0, -1, -1, 0, 0, -1, -1}, true},
    // Width 4, eight codes 15 (d = 7): the weights adapt and the prediction climbs to 2.
    {"width4_adapting", {0x4F, 0xFF, 0xFF, 0xFF, 0xF0}, 8, {7, 7, 7, 7, 8, 8, 8, 9}, true},
    // A last group of 3 codes: the rest of its byte (a set bit here) is ignored.
    {"last_short_group", {0x13}, 3, {-1, -1, 0}, false},
    // A full group of width 1 coding silence, then a short one of width 0.
    {"full_then_short", {0x1F, 0xF0}, 11, std::vector<std::int8_t>(11, 0), false},
};

class stream_cases : public ::testing::TestWithParam<stream_case> {};

TEST_P(stream_cases, decodes_known_samples_and_takes_the_checksum_byte) {
    const stream_case& c = GetParam();
    const bytes input = with_checksum(c.stream);
    decoded d = decode_all(input, c.length);
    EXPECT_TRUE(d.result.complete);
    EXPECT_FALSE(d.result.checksum_pending);
    EXPECT_EQ(d.result.used, input.size());
    EXPECT_EQ(d.state.error, 0);
    EXPECT_EQ(d.samples, bytes_of(c.samples));
}

INSTANTIATE_TEST_SUITE_P(hand_made, stream_cases, ::testing::ValuesIn(kStreamCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The encoder writes the smallest widths and zero padding: the canonical hand-made streams.
TEST(stream_encoder, writes_the_canonical_hand_made_streams) {
    for (const stream_case& c : kStreamCases) {
        if (c.canonical) {
            EXPECT_EQ(encode_stream(c.samples), c.stream) << c.name;
        }
    }
}

TEST(stream_decoder, wrong_checksum_byte_sets_error) {
    bytes input = with_checksum({0x00});
    input.back() = static_cast<std::uint8_t>(input.back() + 1);
    decoded d = decode_all(input, 16);
    EXPECT_TRUE(d.result.complete);
    EXPECT_EQ(d.state.error, 1);
}

TEST(stream_decoder, stream_ending_with_the_block_leaves_the_checksum_to_the_caller) {
    const bytes stream = {0x4F, 0xFF, 0xFF, 0xFF, 0xF0};
    decoded d = decode_all(stream, 8);
    EXPECT_TRUE(d.result.complete);
    EXPECT_TRUE(d.result.checksum_pending);
    EXPECT_EQ(d.result.used, stream.size());

    decoder_state good = d.state;
    check_trailing_checksum(good, checksum(stream));
    EXPECT_EQ(good.error, 0);
    decoder_state wrong = d.state;
    check_trailing_checksum(wrong, static_cast<std::uint8_t>(checksum(stream) ^ 1));
    EXPECT_EQ(wrong.error, 1);
    decoder_state missing = d.state;
    check_trailing_checksum(missing, std::nullopt);
    EXPECT_EQ(missing.error, 1);
}

TEST(stream_decoder, counts_every_byte_fed_and_stops_after_the_checksum) {
    bytes input = with_checksum({0x00});
    input.insert(input.end(), {0xAA, 0xBB, 0xCC}); // the next item
    decoded d = decode_all(input, 16);
    EXPECT_EQ(d.result.used, 2u);
    EXPECT_EQ(d.state.bytes_fed, 5);
}

class failing_sink final : public sample_sink {
public:
    bool put(std::span<const std::uint8_t>) override { return false; }
};

TEST(stream_decoder, failed_write_marks_the_sound_as_bad) {
    decoder_state s = start_state(16);
    std::array<std::uint8_t, decoder_output_block> out{};
    failing_sink sink;
    const bytes input = with_checksum({0x00});
    EXPECT_TRUE(decode_block(s, input, out, sink).complete);
    EXPECT_EQ(s.error, 1);
}

// Streams that reach every width, the 16-bit wrap of the reconstruction and the 32-bit wrap of
// the weight products: random bytes decoded as they come.
bytes wild_stream(std::size_t n, std::uint32_t seed) {
    std::vector<std::int8_t> r = random_samples(n, seed);
    return bytes_of(r);
}

struct split_case {
    const char* name;
    bytes stream;
    std::uint32_t length;
};

std::vector<split_case> split_cases() {
    std::vector<split_case> cases;
    const auto speech = speech_samples();
    std::vector<std::int8_t> excerpt(speech.begin() + 2000, speech.begin() + 2600);
    cases.push_back({"speech", with_checksum(encode_stream(excerpt)), 600});
    cases.push_back({"noise", with_checksum(encode_stream(random_samples(301, 7))), 301});
    cases.push_back({"wild_bytes", wild_stream(700, 11), 900});
    return cases;
}

class split_points : public ::testing::TestWithParam<split_case> {};

// A stream split into two blocks at any byte gives what one block gives, state and all.
TEST_P(split_points, two_blocks_at_every_byte_match_one_block) {
    const split_case& c = GetParam();
    const decoded whole = decode_all(c.stream, c.length);
    for (std::size_t k = 0; k <= c.stream.size(); ++k) {
        decoder_state s = start_state(c.length);
        std::array<std::uint8_t, decoder_output_block> out{};
        memory_sink sink;
        const std::span<const std::uint8_t> all(c.stream);
        decode_result r = decode_block(s, all.first(k), out, sink);
        std::size_t used = r.used;
        if (!r.complete) {
            decoder_state copy = s; // the state is a value: resume from a copy
            r = decode_block(copy, all.subspan(k), out, sink);
            s = copy;
            used += r.used;
        } else if (r.checksum_pending && k < all.size()) {
            check_trailing_checksum(s, all[k]);
            ++used;
        }
        ASSERT_EQ(sink.data, whole.samples) << "split at " << k;
        ASSERT_EQ(used, whole.result.used) << "split at " << k;
        ASSERT_EQ(s.error, whole.state.error) << "split at " << k;
        ASSERT_EQ(s.last_sample, whole.state.last_sample) << "split at " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(streams, split_points, ::testing::ValuesIn(split_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The decoder as the stream format states it, one byte and one code at a time through the
// shared predictor step: what decode_block must match at every block boundary, whatever paths
// it takes inside a block.
struct plain_decoder {
    decoder_state s;
    bytes samples;

    // Feeds a block; true once the sound is complete (the checksum byte is left to the caller).
    bool feed(std::span<const std::uint8_t> in, std::size_t& used) {
        s.bytes_fed = static_cast<std::int32_t>(static_cast<std::uint32_t>(s.bytes_fed) +
                                                static_cast<std::uint32_t>(in.size()));
        used = 0;
        auto take_bits = [&](unsigned n, std::uint32_t& value) {
            while (s.bit_count < n) {
                if (used == in.size()) {
                    return false;
                }
                s.checksum = static_cast<std::uint8_t>(s.checksum + in[used]);
                s.bit_buffer = (s.bit_buffer << 8) | in[used++];
                s.bit_count = static_cast<std::uint8_t>(s.bit_count + 8);
            }
            s.bit_count = static_cast<std::uint8_t>(s.bit_count - n);
            value = (s.bit_buffer >> s.bit_count) & ((1u << n) - 1u);
            return true;
        };
        while (s.samples_left > 0) {
            std::uint32_t v = 0;
            if (s.group_left == 0) {
                if (!take_bits(4, v)) {
                    return false;
                }
                s.group_width = static_cast<std::uint8_t>(v);
                s.group_left = 8;
            }
            const unsigned w = s.group_width;
            if (!take_bits(w, v)) {
                return false;
            }
            const std::int32_t d = w > 0 ? static_cast<std::int32_t>(v) - (1 << (w - 1)) : 0;
            advance(s, d, predict(s));
            samples.push_back(static_cast<std::uint8_t>(s.last_sample));
            --s.samples_left;
            --s.group_left;
        }
        return true;
    }
};

class block_sizes : public ::testing::TestWithParam<split_case> {};

// The most bytes a group of 8 codes takes after its width.
constexpr std::size_t whole_group_bytes_for_test = 15;

// The split cases, and a sound long enough to fill the output block many times over, so that
// a block filled by whole groups meets a group split over two input blocks.
std::vector<split_case> block_size_cases() {
    std::vector<split_case> cases = split_cases();
    const auto speech = speech_samples();
    std::vector<std::int8_t> long_sound;
    while (long_sound.size() < 3 * decoder_output_block) {
        long_sound.insert(long_sound.end(), speech.begin(), speech.end());
    }
    cases.push_back({"long_speech", with_checksum(encode_stream(long_sound)),
                     static_cast<std::uint32_t>(long_sound.size())});
    return cases;
}

// The state without the predictor's fields, which skim_block leaves alone.
decoder_state walked_part(decoder_state s) {
    s.last_sample = s.previous_sample = s.weight_1 = s.weight_2 = 0;
    return s;
}

// Blocks of every size from one byte up, so a block boundary falls at every place in a group,
// and whole groups both fit a block and run past it; the output block fills at every phase.
// The skim of the same blocks gives the same results and the same state but the samples.
TEST_P(block_sizes, every_block_leaves_the_state_the_plain_decoder_leaves) {
    const split_case& c = GetParam();
    const std::span<const std::uint8_t> all(c.stream);
    // Decodes the stream in blocks of the sizes `size_of(k)` for block k, beside the plain
    // decoder and the skim.
    auto check = [&](const std::function<std::size_t(std::size_t)>& size_of) {
        decoder_state s = start_state(c.length);
        decoder_state skimmed = start_state(c.length);
        plain_decoder plain{start_state(c.length), {}};
        std::array<std::uint8_t, decoder_output_block> out{};
        memory_sink sink;
        std::size_t pos = 0;
        for (std::size_t k = 0; pos < all.size(); ++k) {
            const auto block = all.subspan(pos, std::min(size_of(k), all.size() - pos));
            const decode_result r = decode_block(s, block, out, sink);
            const decode_result skim = skim_block(skimmed, block);
            ASSERT_EQ(skim.used, r.used) << "block at " << pos;
            ASSERT_EQ(skim.complete, r.complete) << "block at " << pos;
            ASSERT_EQ(skim.checksum_pending, r.checksum_pending) << "block at " << pos;
            ASSERT_TRUE(walked_part(skimmed) == walked_part(s)) << "block at " << pos;
            std::size_t used = 0;
            const bool complete = plain.feed(block, used);
            ASSERT_EQ(r.complete, complete) << "block at " << pos;
            if (complete && used < block.size()) {
                if (block[used] != plain.s.checksum) {
                    plain.s.error = 1;
                }
                ++used;
            }
            ASSERT_EQ(r.used, used) << "block at " << pos;
            ASSERT_TRUE(s == plain.s) << "block at " << pos;
            ASSERT_EQ(sink.data, plain.samples) << "block at " << pos;
            pos += r.used;
            if (complete) {
                break;
            }
        }
    };
    const std::size_t sizes[] = {1, 2, 3, 5, 7, 15, 16, 17, 31, 64, 129, 4096};
    for (std::size_t first = 0; first < std::size(sizes); ++first) {
        SCOPED_TRACE(first);
        check([&](std::size_t k) { return sizes[(first + k) % std::size(sizes)]; });
    }
    // A first block that ends just after the group that fills the output block, so the output
    // block is full when a group split over two blocks comes.
    plain_decoder probe{start_state(c.length), {}};
    std::size_t full_at = 0;
    for (std::size_t used = 0; full_at < all.size() && probe.samples.size() < decoder_output_block;
         ++full_at) {
        probe.feed(all.subspan(full_at, 1), used);
    }
    if (probe.samples.size() >= decoder_output_block) {
        for (std::size_t n = full_at; n <= full_at + whole_group_bytes_for_test; ++n) {
            SCOPED_TRACE(n);
            check([&](std::size_t) { return n; });
        }
    }
}

INSTANTIATE_TEST_SUITE_P(streams, block_sizes, ::testing::ValuesIn(block_size_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

struct round_trip_case {
    const char* name;
    std::vector<std::int8_t> samples;
};

std::vector<round_trip_case> round_trip_cases() {
    std::vector<std::int8_t> extremes(4000);
    for (std::size_t i = 0; i < extremes.size(); ++i) {
        extremes[i] = static_cast<std::int8_t>((i / 3) % 2 ? 127 : -128);
    }
    std::vector<std::int8_t> tone(20000);
    for (std::size_t i = 0; i < tone.size(); ++i) {
        tone[i] = static_cast<std::int8_t>(((i * 7) % 200) - 100); // a sawtooth
    }
    return {
        {"speech", speech_samples()},
        {"noise", random_samples(30001, 3)},
        {"silence", std::vector<std::int8_t>(5000, 0)},
        {"extremes", extremes},
        {"sawtooth", tone},
        {"one_sample", {-128}},
        {"empty", {}},
    };
}

class round_trip : public ::testing::TestWithParam<round_trip_case> {};

// Decoded in blocks of 4096 bytes as the import feeds them.
TEST_P(round_trip, decodes_to_the_same_samples) {
    const auto& samples = GetParam().samples;
    const bytes stream = with_checksum(encode_stream(samples));
    decoder_state s = start_state(static_cast<std::uint32_t>(samples.size()));
    std::array<std::uint8_t, decoder_output_block> out{};
    memory_sink sink;
    std::size_t pos = 0;
    decode_result r;
    while (!r.complete && pos < stream.size()) {
        const std::size_t n = std::min<std::size_t>(4096, stream.size() - pos);
        r = decode_block(s, std::span<const std::uint8_t>(stream).subspan(pos, n), out, sink);
        pos += r.used;
    }
    if (r.checksum_pending) {
        check_trailing_checksum(s,
                                pos < stream.size() ? std::optional(stream[pos++]) : std::nullopt);
    }
    EXPECT_TRUE(r.complete);
    EXPECT_EQ(pos, stream.size());
    EXPECT_EQ(s.error, 0);
    EXPECT_EQ(sink.data, bytes_of(samples));
}

INSTANTIATE_TEST_SUITE_P(audio, round_trip, ::testing::ValuesIn(round_trip_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace qorlum::test
