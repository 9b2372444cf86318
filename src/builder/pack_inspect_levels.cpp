/*
 * Decodes stored sounds block by block and measures the samples on the way, so no sound is held in
 * memory as a whole. For each intact item, add_item_levels seeks to its stream, runs it through a
 * new decoder state into a new level_sink, and puts the sink's result into the JSON entry with the
 * same index. The sink feeds the loudness meter and keeps its own counts for the 8-bit limits and
 * the noise floor. Its result is taken after the last block.
 */
#include "pack_inspect_levels.h"

#include "loudness_meter.h"

#include "pack/stream_decoder.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace qorlum::builder {

namespace {

// The noise floor is the level of the quietest tenth of the sound's 50 ms stretches: the
// pauses between words and the tails of notes, where nothing but the noise is left.
constexpr std::size_t floor_block = 551;
constexpr double floor_share = 0.1;

class level_sink final : public sample_sink {
public:
    // The decoder's bytes are viewed in place as signed 8-bit samples. Energy and fill carry over
    // from call to call, so the stretches do not depend on how the decoder divides its output.
    bool put(std::span<const std::uint8_t> bytes) override {
        const std::span<const std::int8_t> samples(
            reinterpret_cast<const std::int8_t*>(bytes.data()), bytes.size());
        meter_.add(samples);
        for (std::int8_t s : samples) {
            if (s == -128 || s == 127) {
                ++at_limits_;
            }
            block_energy_ += static_cast<double>(s) * s;
            if (++block_fill_ == floor_block) {
                end_block();
            }
        }
        count_ += samples.size();
        return true;
    }

    nlohmann::json result() {
        // A partly filled stretch counts only when there is no full one: a sound of 300 samples
        // gets one stretch of 300, while one of 600 leaves its last 49 out of the noise floor.
        if (block_fill_ > 0 && block_rms_.empty()) {
            end_block();
        }
        const signal::loudness l = meter_.result();
        // Two decimals, and null for a value that is not finite, since JSON has no infinity.
        auto db = [](double v) -> nlohmann::json {
            return std::isfinite(v) ? nlohmann::json(std::round(v * 100) / 100) : nlohmann::json();
        };
        double floor = -HUGE_VAL;
        if (!block_rms_.empty()) {
            // With 25 stretches, 24 * 0.1 is cut to 2, which picks the third quietest. With up to
            // ten it is the quietest.
            const auto k =
                static_cast<std::size_t>(static_cast<double>(block_rms_.size() - 1) * floor_share);
            // Puts the k-th smallest value in its place without a full sort; the time order of the
            // stretches is lost, which no later step needs.
            std::nth_element(block_rms_.begin(), block_rms_.begin() + static_cast<long>(k),
                             block_rms_.end());
            floor = signal::to_db(block_rms_[k] / 128.0);
        }
        // The percentage is rounded to two decimals: 3 of 2000 samples give 15 / 100 = 0.15. An
        // empty sound gives 0.0, avoiding a division by zero.
        return {{"loudness_lufs", db(l.integrated)},
                {"loudness_range_lu", db(l.range)},
                {"true_peak_dbtp", db(l.true_peak)},
                {"sample_peak_dbfs", db(l.sample_peak)},
                {"at_8bit_limits_percent", count_
                                               ? std::round(1e4 * static_cast<double>(at_limits_) /
                                                            static_cast<double>(count_)) /
                                                     100
                                               : 0.0},
                {"noise_floor_dbfs", db(floor)}};
    }

private:
    // `block_fill_` must not be 0, as it is the divisor; both callers make sure of that.
    void end_block() {
        block_rms_.push_back(std::sqrt(block_energy_ / static_cast<double>(block_fill_)));
        block_energy_ = 0;
        block_fill_ = 0;
    }

    signal::loudness_meter meter_;
    std::uint64_t count_ = 0;
    std::uint64_t at_limits_ = 0;
    double block_energy_ = 0;
    std::size_t block_fill_ = 0;
    std::vector<double> block_rms_;
};

} // namespace

bool add_item_levels(byte_source& in, std::span<const surveyed_item> surveyed,
                     nlohmann::json& items) {
    std::array<std::uint8_t, import_block_size> block{};
    std::array<std::uint8_t, decoder_output_block> out{};
    for (std::size_t i = 0; i < surveyed.size() && i < items.size(); ++i) {
        const surveyed_item& item = surveyed[i];
        // A damaged or cut-off sound is passed over, and its entry gets no "levels".
        if (!item.complete || !item.checksum_ok) {
            continue;
        }
        if (!in.seek(item.offset + static_cast<std::int64_t>(item_header_size))) {
            return false;
        }
        decoder_state state = start_state(item.header.length);
        level_sink sink;
        std::int64_t left = item.stream_bytes + 1; // the checksum byte too
        // A sound of no samples is complete from the start: nothing is read, and its noise floor
        // comes out as null.
        bool complete = item.header.length == 0;
        while (left > 0 && !complete) {
            const auto want = static_cast<std::size_t>(
                std::min<std::int64_t>(left, static_cast<std::int64_t>(block.size())));
            const std::size_t got = in.read(std::span(block.data(), want));
            // The source ended before the sound did. Entries already filled in keep their levels.
            if (got == 0) {
                return false;
            }
            const decode_result r = decode_block(state, std::span(block.data(), got), out, sink);
            // Counts what was actually read, which may be less than was asked for.
            left -= static_cast<std::int64_t>(got);
            complete = r.complete;
        }
        items[i]["levels"] = sink.result();
    }
    return true;
}

} // namespace qorlum::builder
