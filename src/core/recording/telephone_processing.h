// `telephone_processing`: turns the temporary recording into a stored message, one 512-sample
// step at a time, so a dialog's Cancel works between steps.
//
// Each step reads the next block of "rec.tmp" (the look-ahead) and writes the block before it,
// with the speech gain of the whole recording, limited with a gain that glides over the block
// towards the target that both blocks' peaks allow, as signed 8-bit. Writing starts one block
// before the first block loud enough to be speech and the kept length ends one block after the
// last block loud enough to count; a recording that never starts, or whose kept part is 22050
// samples (2 seconds) or shorter, is abandoned.
//
// The result goes to a free slot of the audio store, reserved and pinned from start() on, so
// neither another writer nor a reclaim pass of a save that runs meanwhile can take or delete
// it. Every write is checked and the file is flushed to the disk before the commit: a failed
// write (a full disk) abandons exactly as cancel() does. Abandoning gives the slot back and
// deletes its file. The processing never touches a message entry: after a commit its caller
// binds `result()` to the entry (user_messages.h, bind_recording), which releases the entry's
// previous audio through the store.
#pragma once

#include "library/audio_store.h"
#include "library/raw_file.h"
#include "recording/capture_path.h"
#include "recording/chunked_file.h"
#include "recording/speech_gain.h"

#include <array>
#include <cstdint>
#include <filesystem>

namespace qorlum {

inline constexpr int processing_block = 512;
inline constexpr std::int32_t shortest_message = 22050; // a kept part must be longer than this

enum class processing_state : std::uint8_t { ready, running, committed, abandoned };

// Why a processing was abandoned.
enum class abandon_reason : std::uint8_t {
    none,
    cancelled,
    no_free_slot,         // the store has no free slot (start)
    recording_unreadable, // "rec.tmp" does not open (start)
    output_uncreatable,   // the new audio file cannot be created (start)
    no_speech,            // nothing reached the start threshold
    too_short,            // the kept part is 2 seconds or shorter
    write_failed,         // writing or flushing the new audio file failed
};

// A committed recording: its audio slot and the samples of it that belong to the message.
struct recorded_audio {
    std::int16_t slot = -1;
    std::int32_t length = 0;
};

class telephone_processing {
public:
    telephone_processing(audio_store& store, std::filesystem::path recording,
                         const level_histogram& histogram);
    // Cancels when still running; gives up the slot's pin in any case.
    ~telephone_processing();
    telephone_processing(const telephone_processing&) = delete;
    telephone_processing& operator=(const telephone_processing&) = delete;

    // Opens "rec.tmp", reserves a free slot and creates its file. False (and abandoned, with
    // nothing reserved) when one of them fails.
    bool start();
    // One block. Returns the state after it: running while blocks remain, else committed or
    // abandoned.
    processing_state step();
    // Abandons a running processing; nothing after a commit or an abandon.
    void cancel();

    processing_state state() const { return state_; }
    abandon_reason reason() const { return reason_; }
    const speech_gain& gain() const { return gain_; }
    // The audio after a commit; slot -1 otherwise.
    recorded_audio result() const;
    std::int32_t written() const { return written_; }
    std::int32_t kept_end() const { return kept_end_; }

private:
    void abandon(abandon_reason why);
    void commit();
    void unpin();

    audio_store& store_;
    std::filesystem::path recording_path_;
    speech_gain gain_;
    processing_state state_ = processing_state::ready;
    abandon_reason reason_ = abandon_reason::none;
    raw_file input_;
    raw_file output_;
    chunked_reader reader_{input_};
    chunked_writer writer_{output_};
    std::int16_t new_slot_ = -1;
    bool pinned_ = false;
    std::int32_t kept_end_ = 0;
    std::int32_t written_ = 0;
    std::int32_t gain_acc_ = 0;
    std::uint16_t prev_peak_ = 0;
    bool started_ = false;
    std::array<std::int16_t, processing_block> pending_{};
    std::array<std::int16_t, processing_block> next_{};
};

// One line for the user on why a recording was not stored.
const char* abandon_text(abandon_reason why);

} // namespace qorlum
