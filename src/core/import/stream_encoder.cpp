/*
 * Compresses 8-bit samples without loss by coding how far each one lies from a prediction. Samples
 * go in groups of up to eight, each group a 4-bit width followed by its differences in that many
 * bits. The predictor state comes from the decoder's own functions and must advance sample by
 * sample as it does there, or the two drift apart.
 */
#include "import/stream_encoder.h"

#include "import/stream_decoder.h"

#include <algorithm>

namespace qorlum {

namespace {

class bit_writer {
public:
    explicit bit_writer(std::vector<std::uint8_t>& out) : out_(out) {}

    // The highest bit goes first, and codes may straddle bytes.
    void put(std::uint32_t value, unsigned bits) {
        for (unsigned i = bits; i-- > 0;) {
            acc_ = static_cast<std::uint8_t>((acc_ << 1) | ((value >> i) & 1u));
            if (++n_ == 8) {
                out_.push_back(acc_);
                acc_ = 0;
                n_ = 0;
            }
        }
    }
    // The bits after the last code, up to the end of the byte, are zero.
    void finish() {
        if (n_ > 0) {
            // Three pending bits 101 become 10100000.
            out_.push_back(static_cast<std::uint8_t>(acc_ << (8 - n_)));
            acc_ = 0;
            n_ = 0;
        }
    }

private:
    std::vector<std::uint8_t>& out_;
    std::uint8_t acc_ = 0;
    unsigned n_ = 0;
};

// Width 3 holds -4..3; width 0 holds only zero.
bool fits(std::int32_t d, unsigned w) {
    if (w == 0) {
        return d == 0;
    }
    const std::int32_t half = 1 << (w - 1);
    return d >= -half && d < half;
}

// The smallest width whose codes hold every difference (at most 8: they lie in -128..127).
unsigned width_for(std::span<const std::int32_t> diffs) {
    unsigned w = 0;
    for (std::int32_t d : diffs) {
        while (!fits(d, w)) {
            ++w;
        }
    }
    return w;
}

} // namespace

std::vector<std::uint8_t> encode_stream(std::span<const std::int8_t> samples) {
    std::vector<std::uint8_t> out;
    out.reserve(samples.size() / 2 + 16);
    bit_writer bits(out);
    decoder_state s = start_state(static_cast<std::uint32_t>(samples.size()));
    std::int32_t diffs[8];
    for (std::size_t start = 0; start < samples.size(); start += 8) {
        // Twenty samples make groups of 8, 8 and 4; the stream does not record the count, so the
        // reader must know the length.
        const std::size_t n = std::min<std::size_t>(8, samples.size() - start);
        for (std::size_t i = 0; i < n; ++i) {
            // Wrapping keeps the difference in 8 bits: target 100 with prediction -100 gives 200,
            // stored as -56, and -100 - 56 = -156 wraps back to 100.
            const std::int16_t p = predict(s);
            // d = target - prediction, modulo 256, as a signed 8-bit value.
            const auto d = static_cast<std::int8_t>(static_cast<std::uint8_t>(
                static_cast<std::uint8_t>(samples[start + i]) - static_cast<std::uint8_t>(p)));
            diffs[i] = d;
            advance(s, d, p);
        }
        const unsigned w = width_for(std::span<const std::int32_t>(diffs, n));
        bits.put(w, 4);
        // The offset makes codes unsigned: at width 3, -4 becomes 0 and 3 becomes 7. At width 0
        // the four width bits stand for the whole group.
        for (std::size_t i = 0; i < n && w > 0; ++i) {
            bits.put(static_cast<std::uint32_t>(diffs[i] + (1 << (w - 1))), w);
        }
    }
    bits.finish();
    return out;
}

} // namespace qorlum
