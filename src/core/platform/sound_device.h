// The sound device interface: output and input devices in the manner of a wave interface
// with buffer headers and done notices, behind which the back ends (ALSA, the virtual devices
// of the tests) do their work.
//
// What callers rely on:
// - Device ids are 0 .. count-1, in the order of the device list.
// - A buffer is prepared, then written (output) or added (input). When the device is done with
//   it, the owner's notice sink gets one notice per buffer, on the user-interface thread, in
//   the order the buffers were queued; the header's done flag is set when its notice is
//   delivered.
// - `reset` hands every queued buffer back at once: their done flags are set before it returns
//   and their notices follow. A closed device delivers nothing more.
// - The volume is set per device id, also while the device is not open, and applies at once.
// - The results of prepare, write, unprepare, reset are informative only; only the opens'
//   results matter to the callers.
// - An open output whose device goes away (a card pulled, a sound server ended) stays open:
//   it sends one `output_lost` notice, goes on handing buffers back at the real-time pace as if
//   they played, and sends `output_back` once it plays on the device again. These notices
//   carry no header and come in order with the buffers' own.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace qorlum {

// Header flags. Only `header_done` is tested by the system; `header_prepared` is the device
// layer's own bookkeeping between prepare and unprepare.
inline constexpr std::uint32_t header_done = 1;
inline constexpr std::uint32_t header_prepared = 2;

struct wave_header {
    std::uint8_t* data = nullptr;     // samples in the device's format, host byte order
    std::uint32_t buffer_length = 0;  // bytes
    std::uint32_t bytes_recorded = 0; // input: bytes the device filled
    std::uint32_t flags = 0;
};

// The format record: PCM tag 1, mono, 11025 samples per second in all three uses.
struct wave_format {
    std::uint16_t tag = 1;
    std::uint16_t channels = 1;
    std::uint32_t samples_per_second = 11025;
    std::uint32_t bytes_per_second = 22050;
    std::uint16_t block_align = 2;
    std::uint16_t bits_per_sample = 16; // 16: signed; 8: unsigned, 128 is silence
    std::uint16_t extra_size = 0;

    friend bool operator==(const wave_format&, const wave_format&) = default;
};

inline constexpr wave_format programme_format{1, 1, 11025, 22050, 2, 16, 0};
inline constexpr wave_format record_playback_format{1, 1, 11025, 11025, 1, 8, 0};
inline constexpr wave_format capture_format{1, 1, 11025, 22050, 2, 16, 0};

// True for the formats the back ends play or record: PCM, mono, 11025 Hz, 8 or 16 bits.
bool supported_format(const wave_format& f);

// Opaque identity of an open device, carried by its notices.
using device_handle = const void*;

enum class notice_kind : std::uint16_t {
    output_done = 0x3BD, // an output buffer has been played
    input_data = 0x3C0,  // an input buffer is full (or handed back by a reset)
    output_lost = 0x3C8, // the output's device went away; what is written plays to no one
    output_back = 0x3C9, // the output's device is back and plays again
};

struct wave_notice {
    notice_kind kind;
    device_handle handle;
    wave_header* header; // none for output_lost and output_back
};

// The owner of an open device: receives its notices on the user-interface thread.
class notice_sink {
public:
    virtual void notice(const wave_notice& n) = 0;

protected:
    ~notice_sink() = default;
};

// The volume value: left in the low 16 bits, right in the high 16 bits. Mono output uses the
// left volume, as a device with one volume control does.
inline constexpr std::uint32_t full_volume = 0xFFFFFFFF;

// An open output device. Destroying it closes it.
class wave_out {
public:
    virtual ~wave_out() = default;
    device_handle handle() const { return this; }
    virtual bool prepare(wave_header& h) = 0;
    virtual bool write(wave_header& h) = 0;
    virtual bool unprepare(wave_header& h) = 0; // refused while the buffer is queued
    virtual bool reset() = 0;
};

// An open input device. Destroying it closes it.
class wave_in {
public:
    virtual ~wave_in() = default;
    device_handle handle() const { return this; }
    virtual bool prepare(wave_header& h) = 0;
    virtual bool add_buffer(wave_header& h) = 0;
    virtual bool start() = 0;
    virtual bool unprepare(wave_header& h) = 0; // refused while the buffer is queued
    virtual bool reset() = 0;                   // stops recording, hands back every buffer
};

// The devices of one back end. Everything here runs on the user-interface thread.
class sound_devices {
public:
    virtual ~sound_devices() = default;

    virtual int output_count() const = 0;
    // At most 31 characters; empty for an id out of range.
    virtual std::string output_name(int id) const = 0;
    // Nothing when the device is missing, busy, or refuses the format. Notices go to `sink`.
    virtual std::unique_ptr<wave_out> open_output(int id, const wave_format& f,
                                                  notice_sink& sink) = 0;
    virtual bool set_output_volume(int id, std::uint32_t volume) = 0;
    // What names output `id` across runs, while other devices come and go; its product name
    // unless the back end has a steadier one.
    virtual std::string output_key(int id) const { return output_name(id); }

    virtual int input_count() const = 0;
    virtual std::string input_name(int id) const = 0;
    // What names input `id` across runs; its product name unless the back end has a steadier
    // one.
    virtual std::string input_key(int id) const { return input_name(id); }
    virtual std::unique_ptr<wave_in> open_input(int id, const wave_format& f,
                                                notice_sink& sink) = 0;
};

} // namespace qorlum
