// The measure behind the builder's choice of 8-bit conversion: the noise each way of
// converting adds to a sound, under 3.4 kHz (what a telephone line carries) and in all.
// Plain rounding, flat TPDF dither and noise-shaped TPDF dither, on an audio file read as the
// builder reads it (mono, 11025 samples per second), optionally with a gain.
// Usage: dither_noise FILE [GAIN_DB]
#include "audio_input.h"
#include "dither_quantizer.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <variant>
#include <vector>

using namespace qorlum::signal;

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr std::size_t block = 1024;

struct band_noise {
    double under_3400 = 0; // mean power per sample, full scale 1.0
    double total = 0;
};

// The error's power spectrum by a plain DFT over consecutive blocks (Parseval: the powers of
// the half spectrum, doubled, add up to the mean square of the block).
band_noise noise_of(const std::vector<float>& x, const std::function<double(std::size_t)>& y) {
    band_noise n;
    std::size_t blocks = 0;
    std::vector<double> e(block);
    for (std::size_t start = 0; start + block <= x.size(); start += block, ++blocks) {
        for (std::size_t i = 0; i < block; ++i) {
            e[i] = y(start + i) - static_cast<double>(x[start + i]);
        }
        for (std::size_t k = 0; k < block / 2; ++k) {
            double re = 0, im = 0;
            for (std::size_t i = 0; i < block; ++i) {
                const double w = 2 * pi * static_cast<double>(k * i % block) / block;
                re += e[i] * std::cos(w);
                im -= e[i] * std::sin(w);
            }
            const double p = 2.0 * (re * re + im * im) / block / block;
            n.total += p;
            if (static_cast<double>(k) * pack_sample_rate / block < 3400) {
                n.under_3400 += p;
            }
        }
    }
    if (blocks > 0) {
        n.total /= static_cast<double>(blocks);
        n.under_3400 /= static_cast<double>(blocks);
    }
    return n;
}

void print(const char* name, const band_noise& n) {
    std::printf("%-14s under 3.4 kHz %7.2f dBFS   total %7.2f dBFS\n", name,
                10 * std::log10(n.under_3400), 10 * std::log10(n.total));
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: dither_noise FILE [GAIN_DB]\n");
        return 2;
    }
    auto opened = audio_reader::open(argv[1]);
    if (auto* err = std::get_if<audio_error>(&opened)) {
        std::fprintf(stderr, "dither_noise: %s: %s\n", argv[1], err->what.c_str());
        return 1;
    }
    auto& reader = std::get<audio_reader>(opened);
    const double gain = argc > 2 ? std::pow(10.0, std::atof(argv[2]) / 20) : 1.0;
    std::vector<float> x, b;
    while (!reader.next(b) && !b.empty()) {
        for (float v : b) {
            x.push_back(static_cast<float>(v * gain));
        }
    }
    // At most a minute: the plain DFT is slow, and a minute shows the spectrum well.
    x.resize(std::min<std::size_t>(x.size(), 60 * pack_sample_rate));
    print("plain", noise_of(x, [&](std::size_t i) { return plain_8bit(x[i]) / 127.0; }));
    for (bool shaped : {false, true}) {
        // The dither itself, over silence too: no silence gate.
        dither_quantizer q(shaped, 0);
        std::vector<std::int8_t> y;
        q.process(x, y);
        print(shaped ? "TPDF shaped" : "TPDF flat",
              noise_of(x, [&](std::size_t i) { return y[i] / 128.0; }));
    }
    return 0;
}
