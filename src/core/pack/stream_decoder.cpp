#include "pack/stream_decoder.h"

#include <array>

namespace qorlum {

namespace {

std::int16_t low16(std::uint32_t v) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(v));
}

std::uint32_t mul32(std::int32_t a, std::int32_t b) {
    return static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b);
}

// weight + (24 * d * s) / (s * s + d * d + 1), products wrapping at 32 bits, kept to 16 bits.
std::int16_t adapt(std::int16_t weight, std::int32_t d, std::int32_t s) {
    auto num = static_cast<std::int32_t>(mul32(static_cast<std::int32_t>(mul32(24, d)), s));
    auto den = static_cast<std::int32_t>(mul32(s, s) + mul32(d, d) + 1u);
    // den is positive (at most 2^30 + 2^28 + 1), so the quotient cannot overflow.
    std::int32_t step = num / den;
    return low16(static_cast<std::uint32_t>(weight) + static_cast<std::uint32_t>(step));
}

// The output block of one decode_block call. It knows nothing of the decoder state, so the
// state can live in registers between the sink's calls; a sink that fails is remembered here
// and set in the state when the call ends.
class block_output {
public:
    block_output(std::span<std::uint8_t, decoder_output_block> out, sample_sink& sink)
        : out_(out), sink_(sink) {}

    // A block filled to its end is handed on with the next sample (or at the end of the call),
    // whichever of push and room filled it.
    void push(std::uint8_t b) {
        if (n_ == out_.size()) {
            flush();
        }
        out_[n_++] = b;
    }
    // Room for n samples written at once, or null when the block has less left.
    std::uint8_t* room(std::size_t n) {
        if (n_ == out_.size()) {
            flush();
        }
        if (out_.size() - n_ < n) {
            return nullptr;
        }
        std::uint8_t* at = out_.data() + n_;
        n_ += n;
        return at;
    }
    void flush() {
        if (n_ > 0 && !sink_.put(std::span<const std::uint8_t>(out_.data(), n_))) {
            failed_ = true;
        }
        n_ = 0;
    }
    bool failed() const { return failed_; }

private:
    std::span<std::uint8_t, decoder_output_block> out_;
    sample_sink& sink_;
    std::size_t n_ = 0;
    bool failed_ = false;
};

} // namespace

std::int16_t predict(const decoder_state& s) {
    const std::int16_t t1 = low16(mul32(s.weight_1, s.last_sample));
    const std::int16_t b_minus_a =
        low16(static_cast<std::uint32_t>(s.weight_2) - static_cast<std::uint32_t>(s.weight_1));
    const std::int16_t t2 = low16(mul32(b_minus_a, s.previous_sample));
    const std::int16_t sum =
        low16(static_cast<std::uint32_t>(t1) + static_cast<std::uint32_t>(t2) + 128u);
    return static_cast<std::int16_t>(sum >> 8); // arithmetic shift
}

void advance(decoder_state& s, std::int32_t d, std::int16_t prediction) {
    const std::int16_t x =
        low16(static_cast<std::uint32_t>(prediction) + static_cast<std::uint32_t>(d));
    const std::int16_t a = adapt(s.weight_1, d, s.last_sample);
    const std::int16_t b = adapt(s.weight_2, d, s.previous_sample);
    s.weight_1 = a;
    s.weight_2 = b;
    s.previous_sample = s.last_sample;
    s.last_sample = x;
}

namespace {

// The stream checksum after the bytes: the running sum modulo 256. A block's bytes are summed
// in one pass where the sum is needed instead of one by one as they are taken, which keeps the
// byte out of the sample loop's dependencies.
std::uint8_t add_bytes(std::uint8_t checksum, std::span<const std::uint8_t> bytes) {
    unsigned sum = checksum;
    for (const std::uint8_t b : bytes) {
        sum += b;
    }
    return static_cast<std::uint8_t>(sum);
}

// The end of a sound whose last code was taken at `pos`: the checksum over the bytes used, then
// the next byte of the block compared with it, or left to the caller when the block has none.
decode_result sound_complete(decoder_state& s, std::span<const std::uint8_t> in, std::size_t pos) {
    s.checksum = add_bytes(s.checksum, in.first(pos));
    if (pos == in.size()) {
        return {pos, true, true};
    }
    if (in[pos] != s.checksum) {
        s.error = 1;
    }
    return {pos + 1, true, false};
}

// Bits a whole group of 8 codes of width w may still need from the input: at most 8 * 15 bits,
// of which none may be in the bit buffer yet.
constexpr std::size_t whole_group_bytes = 15;

// The predictor and the two weights of one sound, in locals for the length of a run of groups.
// The arithmetic is predict() and advance() step by step, written so the compiler keeps every
// value in a register: the predictor's sum is taken modulo 2^16 once (the same as at each
// product, since truncation to 16 bits commutes with sums and products), the quotients are
// the same integer divisions.
struct predictor {
    std::int32_t s1, s2, a, b;

    std::uint8_t step(std::int32_t d) {
        const std::uint32_t sum =
            static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(s1) +
            static_cast<std::uint32_t>(b - a) * static_cast<std::uint32_t>(s2) + 128u;
        const std::int32_t p = static_cast<std::int16_t>(static_cast<std::uint16_t>(sum)) >> 8;
        const std::int32_t x = low16(static_cast<std::uint32_t>(p + d));
        const std::uint32_t dd = mul32(d, d) + 1u;
        const std::uint32_t d24 = mul32(24, d);
        const auto num_a = static_cast<std::int32_t>(d24 * static_cast<std::uint32_t>(s1));
        const auto den_a = static_cast<std::int32_t>(mul32(s1, s1) + dd);
        const auto num_b = static_cast<std::int32_t>(d24 * static_cast<std::uint32_t>(s2));
        const auto den_b = static_cast<std::int32_t>(mul32(s2, s2) + dd);
        a = low16(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(num_a / den_a));
        b = low16(static_cast<std::uint32_t>(b) + static_cast<std::uint32_t>(num_b / den_b));
        s2 = s1;
        s1 = x;
        return static_cast<std::uint8_t>(x);
    }
};

// The decoding of one block on a state of its own: decode_block hands it a local copy, so the
// compiler keeps the fields in registers instead of loading and storing them through the
// caller's reference on every sample. The arithmetic is the same, sample for sample.
//
// Groups that start with at least 8 samples to go, whose bytes are all in the block and whose
// samples fit in the output block, take a path without the per-byte and per-sample checks;
// the rest (a group split over two blocks, a sound's last group) code by code. Both take
// bytes at the same moments, so the state after any byte is the same.
decode_result decode_into(decoder_state& s, std::span<const std::uint8_t> in,
                          block_output& output) {
    s.bytes_fed = static_cast<std::int32_t>(static_cast<std::uint32_t>(s.bytes_fed) +
                                            static_cast<std::uint32_t>(in.size()));
    std::size_t pos = 0;
    // False when the block has no byte left: the unfinished code waits in the state.
    auto load = [&]() {
        if (pos == in.size()) {
            return false;
        }
        s.bit_buffer = (s.bit_buffer << 8) | in[pos++];
        s.bit_count = static_cast<std::uint8_t>(s.bit_count + 8);
        return true;
    };

    for (;;) {
        if (s.samples_left <= 0) {
            output.flush();
            return sound_complete(s, in, pos);
        }
        if (s.group_left == 0) {
            if (s.bit_count < 4 && !load()) {
                break;
            }
            s.bit_count = static_cast<std::uint8_t>(s.bit_count - 4);
            s.group_width = static_cast<std::uint8_t>((s.bit_buffer >> s.bit_count) & 15u);
            s.group_left = 8;
            if (s.samples_left >= 8 && in.size() - pos >= whole_group_bytes) {
                std::uint8_t* out = output.room(8);
                if (out) {
                    const unsigned w = s.group_width;
                    const std::uint32_t mask = (1u << w) - 1u;
                    const std::int32_t bias = w > 0 ? 1 << (w - 1) : 0;
                    // The codes first, then the arithmetic: two short loops keep every value
                    // of each in a register.
                    std::array<std::int32_t, 8> d{};
                    std::uint32_t bits = s.bit_buffer;
                    unsigned count = s.bit_count;
                    for (auto& code : d) {
                        while (count < w) {
                            bits = (bits << 8) | in[pos++];
                            count += 8;
                        }
                        count -= w;
                        code = static_cast<std::int32_t>((bits >> count) & mask) - bias;
                    }
                    s.bit_buffer = bits;
                    s.bit_count = static_cast<std::uint8_t>(count);
                    predictor pr{s.last_sample, s.previous_sample, s.weight_1, s.weight_2};
                    for (std::size_t k = 0; k < d.size(); ++k) {
                        out[k] = pr.step(d[k]);
                    }
                    s.last_sample = static_cast<std::int16_t>(pr.s1);
                    s.previous_sample = static_cast<std::int16_t>(pr.s2);
                    s.weight_1 = static_cast<std::int16_t>(pr.a);
                    s.weight_2 = static_cast<std::int16_t>(pr.b);
                    s.samples_left -= 8;
                    s.group_left = 0;
                    continue;
                }
            }
        }
        const unsigned w = s.group_width;
        bool starved = false;
        while (s.bit_count < w) {
            if (!load()) {
                starved = true;
                break;
            }
        }
        if (starved) {
            break;
        }
        s.bit_count = static_cast<std::uint8_t>(s.bit_count - w);
        std::int32_t d = 0;
        if (w > 0) {
            const std::uint32_t u = (s.bit_buffer >> s.bit_count) & ((1u << w) - 1u);
            d = static_cast<std::int32_t>(u) - (1 << (w - 1));
        }
        const std::int16_t p = predict(s);
        advance(s, d, p);
        output.push(static_cast<std::uint8_t>(s.last_sample));
        --s.samples_left;
        --s.group_left;
    }
    output.flush();
    s.checksum = add_bytes(s.checksum, in);
    return {in.size(), false, false};
}

} // namespace

decode_result decode_block(decoder_state& s, std::span<const std::uint8_t> in,
                           std::span<std::uint8_t, decoder_output_block> out, sample_sink& sink) {
    block_output output(out, sink);
    decoder_state local = s;
    const decode_result r = decode_into(local, in, output);
    if (output.failed()) {
        local.error = 1;
    }
    s = local;
    return r;
}

decode_result skim_block(decoder_state& s, std::span<const std::uint8_t> in) {
    decoder_state local = s;
    local.bytes_fed = static_cast<std::int32_t>(static_cast<std::uint32_t>(local.bytes_fed) +
                                                static_cast<std::uint32_t>(in.size()));
    std::size_t pos = 0;
    // Takes n bits as the decoder does, a byte only when the bits in hand are too few; false
    // when the block has run out first.
    auto take = [&](unsigned n) {
        while (local.bit_count < n) {
            if (pos == in.size()) {
                return false;
            }
            local.bit_buffer = (local.bit_buffer << 8) | in[pos++];
            local.bit_count = static_cast<std::uint8_t>(local.bit_count + 8);
        }
        local.bit_count = static_cast<std::uint8_t>(local.bit_count - n);
        return true;
    };
    decode_result r{in.size(), false, false};
    for (;;) {
        if (local.samples_left <= 0) {
            r = sound_complete(local, in, pos);
            break;
        }
        if (local.group_left == 0) {
            if (!take(4)) {
                local.checksum = add_bytes(local.checksum, in);
                break;
            }
            local.group_width =
                static_cast<std::uint8_t>((local.bit_buffer >> local.bit_count) & 15u);
            local.group_left = 8;
            // A whole group: the bytes its codes take are those the decoder would load, code by
            // code, for 8w bits, so they can be taken at once.
            const unsigned need = 8u * local.group_width;
            if (local.samples_left >= 8 && in.size() - pos >= whole_group_bytes) {
                if (need > local.bit_count) {
                    const unsigned bytes = (need - local.bit_count + 7) / 8;
                    for (unsigned k = 0; k < bytes; ++k) {
                        local.bit_buffer = (local.bit_buffer << 8) | in[pos++];
                    }
                    local.bit_count = static_cast<std::uint8_t>(local.bit_count + 8 * bytes);
                }
                local.bit_count = static_cast<std::uint8_t>(local.bit_count - need);
                local.samples_left -= 8;
                local.group_left = 0;
                continue;
            }
        }
        if (!take(local.group_width)) {
            local.checksum = add_bytes(local.checksum, in);
            break;
        }
        --local.samples_left;
        --local.group_left;
    }
    s = local;
    return r;
}

void check_trailing_checksum(decoder_state& s, std::optional<std::uint8_t> byte) {
    if (!byte || *byte != s.checksum) {
        s.error = 1;
    }
}

} // namespace qorlum
