/*
 * Turns signed 8-bit samples into packed bits, moving the decoder's predictor along as it goes.
 * Samples collect in a group; a full group, or the short one left at the end, becomes differences
 * that share one width and are written behind it. Groups are not byte aligned: bits left over from
 * one stay in the accumulator and begin the next, so finish must come last to flush them.
 */
#include "pack/stream_encoder.h"

#include "pack/stream_decoder.h"

#include <algorithm>

namespace qorlum {

namespace {

// A w-bit code covers -2^(w-1) to 2^(w-1) - 1, so w = 3 holds -4 to 3. Width 0 is handled apart
// because it would shift by a negative count.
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

void stream_encoder::put_bits(std::uint32_t value, unsigned bits, std::vector<std::uint8_t>& out) {
    for (unsigned i = bits; i-- > 0;) {
        acc_ = static_cast<std::uint8_t>((acc_ << 1) | ((value >> i) & 1u));
        if (++acc_bits_ == 8) {
            out.push_back(acc_);
            acc_ = 0;
            acc_bits_ = 0;
        }
    }
}

void stream_encoder::encode_group(std::vector<std::uint8_t>& out) {
    std::int32_t diffs[8];
    for (unsigned i = 0; i < group_size_; ++i) {
        // Sample 100 against prediction -100 gives 200, kept as -56; adding -56 to -100 wraps back
        // to 100.
        const std::int16_t p = predict(state_);
        // d = target - prediction, modulo 256, as a signed 8-bit value.
        const auto d = static_cast<std::int8_t>(static_cast<std::uint8_t>(
            static_cast<std::uint8_t>(group_[i]) - static_cast<std::uint8_t>(p)));
        diffs[i] = d;
        advance(state_, d, p);
    }
    const unsigned w = width_for(std::span<const std::int32_t>(diffs, group_size_));
    put_bits(w, 4, out);
    for (unsigned i = 0; i < group_size_ && w > 0; ++i) {
        // The offset makes codes unsigned: with w = 3, -4 is written as 0 and 3 as 7.
        put_bits(static_cast<std::uint32_t>(diffs[i] + (1 << (w - 1))), w, out);
    }
    group_size_ = 0;
}

void stream_encoder::put(std::span<const std::int8_t> samples, std::vector<std::uint8_t>& out) {
    for (std::int8_t s : samples) {
        group_[group_size_++] = s;
        if (group_size_ == 8) {
            encode_group(out);
        }
    }
}

void stream_encoder::finish(std::vector<std::uint8_t>& out) {
    if (group_size_ > 0) {
        encode_group(out);
    }
    // The bits after the last code, up to the end of the byte, are zero.
    if (acc_bits_ > 0) {
        out.push_back(static_cast<std::uint8_t>(acc_ << (8 - acc_bits_)));
        acc_ = 0;
        acc_bits_ = 0;
    }
}

std::vector<std::uint8_t> encode_stream(std::span<const std::int8_t> samples) {
    std::vector<std::uint8_t> out;
    out.reserve(samples.size() / 2 + 16);
    stream_encoder encoder(static_cast<std::uint32_t>(samples.size()));
    encoder.put(samples, out);
    encoder.finish(out);
    return out;
}

} // namespace qorlum
