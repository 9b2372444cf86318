#include "recording/telephone_processing.h"

#include "library/bytes.h"

#include <algorithm>
#include <utility>

namespace qorlum {

namespace {

// Thresholds on the speech gain times a block's peak: the start of speech (about 1954 in 16-bit
// terms at unity gain), a block that still counts as speech (about 977), and the largest product
// the limiter lets through: 253 x 32768, so that every output sample lies within -126..127.
constexpr std::int32_t start_threshold = 2000432;
constexpr std::int32_t speech_threshold = 1000432;
constexpr std::int32_t limit_product = 8290304;

constexpr std::size_t block_bytes = 2 * processing_block;

} // namespace

telephone_processing::telephone_processing(audio_store& store, std::filesystem::path recording,
                                           const level_histogram& histogram)
    : store_(store), recording_path_(std::move(recording)), gain_(choose_speech_gain(histogram)) {}

telephone_processing::~telephone_processing() {
    cancel();
    unpin();
}

bool telephone_processing::start() {
    if (state_ != processing_state::ready) {
        return state_ == processing_state::running;
    }
    input_ = raw_file::open_read(recording_path_);
    const int slot = store_.find_free_slot();
    if (input_ && valid_slot(slot)) {
        output_ = store_.create_sound_file(slot);
    }
    if (!input_ || !output_) {
        reason_ = !input_             ? abandon_reason::recording_unreadable
                  : !valid_slot(slot) ? abandon_reason::no_free_slot
                                      : abandon_reason::output_uncreatable;
        input_.close();
        output_.close();
        state_ = processing_state::abandoned;
        return false;
    }
    new_slot_ = static_cast<std::int16_t>(slot);
    store_.mark_in_use(slot);
    store_.pin(slot, pin_recording);
    pinned_ = true;
    state_ = processing_state::running;
    return true;
}

processing_state telephone_processing::step() {
    if (state_ != processing_state::running) {
        return state_;
    }
    std::array<std::uint8_t, block_bytes> bytes;
    const std::size_t n = reader_.read(bytes);
    const std::size_t samples = n / 2;
    for (std::size_t i = 0; i < samples; ++i) {
        next_[i] = static_cast<std::int16_t>(load_u16(bytes.data() + 2 * i));
    }
    std::fill(next_.begin() + static_cast<std::ptrdiff_t>(samples), next_.end(), 0);
    std::int32_t largest = 0; // the zeros after a short read change nothing
    for (const std::int16_t s : next_) {
        largest = std::max(largest, s < 0 ? -std::int32_t{s} : std::int32_t{s});
    }
    const auto peak = static_cast<std::uint16_t>(largest);
    const std::int32_t g = gain_.gain;
    if (!started_ && g * peak > start_threshold) {
        started_ = true;
    }
    if (started_) {
        written_ += processing_block;
        if (g * peak > speech_threshold) {
            kept_end_ = written_;
        }
        const std::int32_t m = std::max(prev_peak_, peak);
        const std::int32_t target = g * m <= limit_product ? g : limit_product / m;
        const std::int32_t ramp = (target * 1024 - gain_acc_) >> 9;
        // The gain glides by `ramp` per sample; written as acc0 + (i + 1) x ramp (the same
        // values, none of them overflowing) so that the loop has no chain from sample to sample.
        std::array<std::uint8_t, processing_block> out;
        const std::int32_t acc0 = gain_acc_;
        for (std::size_t i = 0; i < processing_block; ++i) {
            const std::int32_t acc = acc0 + static_cast<std::int32_t>(i + 1) * ramp;
            const std::int32_t v = (pending_[i] * (acc >> 10) + 32768) >> 16;
            out[i] = static_cast<std::uint8_t>(v & 0xFF);
        }
        gain_acc_ = acc0 + processing_block * ramp;
        if (!writer_.write(out)) {
            abandon(abandon_reason::write_failed);
            return state_;
        }
    }
    if (n == block_bytes) {
        std::swap(pending_, next_);
        prev_peak_ = peak;
        return state_;
    }
    // The recording is exhausted; its partial last block is never written.
    if (!started_) {
        abandon(abandon_reason::no_speech);
    } else if (kept_end_ <= shortest_message) {
        abandon(abandon_reason::too_short);
    } else {
        commit();
    }
    return state_;
}

void telephone_processing::commit() {
    // The slot is handed out only once the whole file is on the disk.
    if (!writer_.flush() || !output_.sync()) {
        abandon(abandon_reason::write_failed);
        return;
    }
    input_.close();
    output_.close();
    if (written_ >= kept_end_ + processing_block) {
        kept_end_ += processing_block;
    }
    // A reclaim that ran meanwhile found no entry naming the slot and took its in_use away.
    store_.mark_in_use(new_slot_);
    state_ = processing_state::committed;
}

void telephone_processing::cancel() {
    if (state_ == processing_state::ready || state_ == processing_state::running) {
        abandon(abandon_reason::cancelled);
    }
}

void telephone_processing::abandon(abandon_reason why) {
    input_.close();
    output_.close();
    store_.release_slot(new_slot_);
    unpin(); // the file goes with the last hold on it
    new_slot_ = -1;
    state_ = processing_state::abandoned;
    reason_ = why;
}

void telephone_processing::unpin() {
    if (pinned_) {
        store_.unpin(new_slot_, pin_recording);
        pinned_ = false;
    }
}

recorded_audio telephone_processing::result() const {
    if (state_ != processing_state::committed) {
        return {};
    }
    return {new_slot_, kept_end_};
}

const char* abandon_text(abandon_reason why) {
    switch (why) {
    case abandon_reason::none:
        return "the recording was stored";
    case abandon_reason::cancelled:
        return "the processing was cancelled; the message keeps its audio";
    case abandon_reason::no_free_slot:
        return "all 200 audio files are in use; delete a message and record again";
    case abandon_reason::recording_unreadable:
        return "the recording rec.tmp cannot be read; check the installation directory";
    case abandon_reason::output_uncreatable:
        return "the new audio file cannot be created; check the installation directory";
    case abandon_reason::no_speech:
        return "no speech was heard in the recording; speak louder or nearer the microphone";
    case abandon_reason::too_short:
        return "the recording is 2 seconds or shorter; record a longer message";
    case abandon_reason::write_failed:
        return "the new audio file could not be written (is the disk full?); the message keeps "
               "its audio";
    }
    return "the recording was not stored";
}

} // namespace qorlum
