// The stream encoder fed a sound in blocks gives the bytes of the whole sound encoded at once,
// wherever the blocks split its groups of 8, so a pack can be encoded as its samples come.
#include "pack_support.h"

#include "pack/stream_encoder.h"

#include <gtest/gtest.h>

namespace qorlum::test {
namespace {

struct block_case {
    const char* name;
    std::size_t samples;
    std::size_t block; // samples handed over at a time
};

void PrintTo(const block_case& c, std::ostream* os) {
    *os << c.name;
}

class stream_encoder_blocks : public testing::TestWithParam<block_case> {};

TEST_P(stream_encoder_blocks, equal_to_the_whole_sound_at_once) {
    const block_case& c = GetParam();
    std::vector<std::int8_t> samples = random_samples(c.samples, 11);
    // A quiet stretch makes narrow groups, so the widths change inside blocks too.
    for (std::size_t i = samples.size() / 3; i < samples.size() / 2; ++i) {
        samples[i] = static_cast<std::int8_t>(samples[i] / 32);
    }
    std::vector<std::uint8_t> streamed;
    stream_encoder encoder(static_cast<std::uint32_t>(samples.size()));
    for (std::size_t at = 0; at < samples.size(); at += c.block) {
        const std::size_t n = std::min(c.block, samples.size() - at);
        encoder.put(std::span(samples).subspan(at, n), streamed);
    }
    encoder.finish(streamed);
    EXPECT_EQ(streamed, encode_stream(samples));
}

INSTANTIATE_TEST_SUITE_P(cases, stream_encoder_blocks,
                         testing::Values(block_case{"empty", 0, 1}, block_case{"one_sample", 1, 1},
                                         block_case{"sample_by_sample", 203, 1},
                                         block_case{"blocks_of_7", 1001, 7},
                                         block_case{"blocks_of_8", 1000, 8},
                                         block_case{"blocks_of_9_short_tail", 1003, 9},
                                         block_case{"large_blocks", 30011, 4096}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace qorlum::test
