/*
 * Simulates sound outputs and inputs whose time moves only when `advance` is called. What must
 * outlast one open, such as the volume, the recording and the feed, sits in a state struct per id;
 * the opened `virtual_out` or `virtual_in` works on that struct by reference and enters itself
 * there as `device`. A queued buffer goes onto the `queued_buffers` queue and, with its ticket,
 * onto the device's own `jobs_`. `advance` works through `jobs_` from the front and reports each
 * full or played buffer by ticket. An opened device has to be destroyed before its
 * `virtual_devices`, since its destructor still writes to the state.
 */
#include "virtual_device.h"

#include "platform/queued_buffers.h"
#include "platform/software_volume.h"

#include <algorithm>
#include <cstring>
#include <deque>

namespace qorlum {

namespace {

// A buffer on a device's own queue and how far the device has got through it.
struct job {
    wave_header* header;
    std::uint64_t ticket;
    std::uint32_t done_bytes = 0;
};

// Declared ahead because the state structs point to the devices, while the devices' inline methods
// need the state structs complete.
class virtual_out;
class virtual_in;

} // namespace

struct virtual_devices::output_state {
    std::uint32_t volume = full_volume;
    bool refuse = false;
    bool gone = false;
    int opens = 0;
    // Never cleared here: a second open appends to what the first one played.
    std::vector<std::uint8_t> played;
    std::int64_t starved = 0;
    // Not owned: the caller of `open_output` holds the device. Its constructor sets this pointer
    // and its destructor clears it, so null means closed.
    virtual_out* device = nullptr;
};

struct virtual_devices::input_state {
    std::deque<std::int16_t> feed;
    virtual_in* device = nullptr;
};

namespace {

class virtual_out final : public wave_out {
public:
    virtual_out(host& h, virtual_devices::output_state& s, const wave_format& f, notice_sink& sink)
        : host_(h), state_(s), bytes_per_sample_(f.block_align), bits_(f.bits_per_sample),
          queue_(make_queued_buffers(h, notice_kind::output_done, handle(), sink)) {
        state_.device = this;
        ++state_.opens;
    }
    ~virtual_out() override {
        queue_->close();
        state_.device = nullptr;
    }

    bool prepare(wave_header& h) override { return prepare_header(h); }
    bool unprepare(wave_header& h) override { return unprepare_header(*queue_, h); }
    bool write(wave_header& h) override {
        if (!can_queue(*queue_, h)) {
            return false;
        }
        // The header is kept by pointer, so it and its data must stay in place until the buffer is
        // handed back.
        jobs_.push_back({&h, queue_->queue(h)});
        return true;
    }
    // Drops buffers unplayed or half played; each goes back with a count of 0 bytes. What was
    // already played stays in `played`.
    bool reset() override {
        jobs_.clear();
        queue_->hand_back_all([](std::uint64_t) { return std::uint32_t{0}; });
        return true;
    }

    // The device went away or came back while open: the owner hears of it.
    void presence(bool there) {
        queued_buffers::signal(host_, queue_,
                               there ? notice_kind::output_back : notice_kind::output_lost);
    }

    // Spends `samples` across as many buffers as they reach. With 2-byte samples and two 8-byte
    // buffers queued, `advance(6)` plays 4 samples and finishes the first, then plays 2 of the
    // second and leaves its `done_bytes` at 4 for the next call.
    void advance(std::int64_t samples) {
        while (samples > 0) {
            if (jobs_.empty()) {
                // Only the rest of the step counts as starved: with 40 samples queued, a step of
                // 100 adds 60. This also counts while the output is gone.
                state_.starved += samples;
                return;
            }
            job& j = jobs_.front();
            const std::int64_t left = (j.header->buffer_length - j.done_bytes) / bytes_per_sample_;
            const std::int64_t take = std::min(left, samples);
            const auto bytes = static_cast<std::uint32_t>(take * bytes_per_sample_);
            // A vanished output skips only the recording; the position below still moves on, so
            // buffers finish at the usual pace.
            if (!state_.gone) {
                const std::size_t at = state_.played.size();
                state_.played.resize(at + bytes);
                // The volume is read anew for each stretch, so a change made between two steps
                // applies from the middle of a half-played buffer.
                apply_volume(j.header->data + j.done_bytes, state_.played.data() + at, bytes, bits_,
                             mono_volume(state_.volume));
            }
            j.done_bytes += bytes;
            samples -= take;
            // A buffer is done when no whole sample is left, so an odd tail cannot stall the
            // queue: with 2-byte samples and a length of 5, it ends after 4 bytes and is reported
            // with its full length of 5.
            if (j.done_bytes + bytes_per_sample_ > j.header->buffer_length) {
                // The ticket and length are read through `j`, which `pop_front` makes invalid, so
                // the report comes first.
                queued_buffers::finished(host_, queue_, j.ticket, j.header->buffer_length);
                jobs_.pop_front();
            }
        }
    }

private:
    host& host_;
    virtual_devices::output_state& state_;
    std::uint32_t bytes_per_sample_;
    int bits_;
    std::shared_ptr<queued_buffers> queue_;
    std::deque<job> jobs_;
};

class virtual_in final : public wave_in {
public:
    virtual_in(host& h, virtual_devices::input_state& s, const wave_format& f, notice_sink& sink)
        : host_(h), state_(s), bits_(f.bits_per_sample),
          queue_(make_queued_buffers(h, notice_kind::input_data, handle(), sink)) {
        state_.device = this;
    }
    ~virtual_in() override {
        queue_->close();
        state_.device = nullptr;
    }

    bool prepare(wave_header& h) override { return prepare_header(h); }
    bool unprepare(wave_header& h) override { return unprepare_header(*queue_, h); }
    bool add_buffer(wave_header& h) override {
        if (!can_queue(*queue_, h)) {
            return false;
        }
        jobs_.push_back({&h, queue_->queue(h)});
        return true;
    }
    bool start() override {
        started_ = true;
        return true;
    }
    // Stops recording as well, so `start` is needed again. The jobs are moved aside first, leaving
    // `jobs_` empty, and each ticket is then looked up among them to report how many bytes its
    // buffer had received. A ticket without a job reports 0.
    bool reset() override {
        started_ = false;
        std::deque<job> back;
        back.swap(jobs_);
        queue_->hand_back_all([&](std::uint64_t ticket) {
            auto it = std::find_if(back.begin(), back.end(),
                                   [&](const job& j) { return j.ticket == ticket; });
            return it == back.end() ? std::uint32_t{0} : it->done_bytes;
        });
        return true;
    }

    void advance(std::int64_t samples) {
        if (!started_) {
            return;
        }
        // A sample leaves the feed only when a buffer is there to take it; with none queued, or
        // before `start`, the feed keeps its place.
        for (; samples > 0 && !jobs_.empty(); --samples) {
            std::int16_t s = 0;
            if (!state_.feed.empty()) {
                s = state_.feed.front();
                state_.feed.pop_front();
            }
            job& j = jobs_.front();
            if (bits_ == 8) {
                // 8-bit samples are unsigned with silence at 128: -32768 becomes 0, 0 becomes 128
                // and 32767 becomes 255.
                j.header->data[j.done_bytes++] = static_cast<std::uint8_t>((s >> 8) + 128);
            } else {
                std::memcpy(j.header->data + j.done_bytes, &s, 2);
                j.done_bytes += 2;
            }
            if (j.done_bytes + static_cast<std::uint32_t>(bits_ / 8) > j.header->buffer_length) {
                queued_buffers::finished(host_, queue_, j.ticket, j.done_bytes);
                jobs_.pop_front();
            }
        }
    }

private:
    host& host_;
    virtual_devices::input_state& state_;
    int bits_;
    std::shared_ptr<queued_buffers> queue_;
    std::deque<job> jobs_;
    bool started_ = false;
};

// Any id out of range, negative ones included, gives null, which the callers turn into a refusal,
// an empty result or no action.
template <class T> T* at(std::vector<std::unique_ptr<T>>& v, int id) {
    return id >= 0 && id < static_cast<int>(v.size()) ? v[static_cast<std::size_t>(id)].get()
                                                      : nullptr;
}
template <class T> const T* at(const std::vector<std::unique_ptr<T>>& v, int id) {
    return id >= 0 && id < static_cast<int>(v.size()) ? v[static_cast<std::size_t>(id)].get()
                                                      : nullptr;
}

} // namespace

virtual_devices::virtual_devices(host& h, int outputs, int inputs) : host_(h) {
    for (int i = 0; i < outputs; ++i) {
        outputs_.push_back(std::make_unique<output_state>());
    }
    for (int i = 0; i < inputs; ++i) {
        inputs_.push_back(std::make_unique<input_state>());
    }
}

// Defined here because destroying the `unique_ptr` members needs the complete state structs, which
// the header only declares.
virtual_devices::~virtual_devices() = default;

int virtual_devices::output_count() const {
    return static_cast<int>(outputs_.size());
}
int virtual_devices::input_count() const {
    return static_cast<int>(inputs_.size());
}

std::string virtual_devices::output_name(int id) const {
    return at(outputs_, id) ? "Virtual Output " + std::to_string(id) : std::string();
}
std::string virtual_devices::input_name(int id) const {
    return at(inputs_, id) ? "Virtual Input " + std::to_string(id) : std::string();
}

std::unique_ptr<wave_out> virtual_devices::open_output(int id, const wave_format& f,
                                                       notice_sink& sink) {
    output_state* s = at(outputs_, id);
    // A vanished output is not refused: it opens, but records nothing until it comes back.
    if (!s || s->refuse || !supported_format(f) || s->device) {
        return nullptr;
    }
    return std::make_unique<virtual_out>(host_, *s, f, sink);
}

std::unique_ptr<wave_in> virtual_devices::open_input(int id, const wave_format& f,
                                                     notice_sink& sink) {
    input_state* s = at(inputs_, id);
    if (!s || !supported_format(f) || s->device) {
        return nullptr;
    }
    return std::make_unique<virtual_in>(host_, *s, f, sink);
}

bool virtual_devices::set_output_volume(int id, std::uint32_t volume) {
    output_state* s = at(outputs_, id);
    if (!s) {
        return false;
    }
    s->volume = volume;
    return true;
}

// Time passes only for open devices: a closed output gathers no starved samples and a closed input
// uses up no feed.
void virtual_devices::advance(std::int64_t samples) {
    for (auto& s : outputs_) {
        if (s->device) {
            s->device->advance(samples);
        }
    }
    for (auto& s : inputs_) {
        if (s->device) {
            s->device->advance(samples);
        }
    }
}

// Affects later opens only; a device already open carries on.
void virtual_devices::refuse_output_open(int id, bool refuse) {
    if (output_state* s = at(outputs_, id)) {
        s->refuse = refuse;
    }
}
void virtual_devices::vanish_output(int id, bool gone) {
    if (output_state* s = at(outputs_, id)) {
        // The owner is told only of a real change, so repeating the same call sends no second
        // notice. On a closed output just the flag changes.
        if (s->device != nullptr && s->gone != gone) {
            s->device->presence(!gone);
        }
        s->gone = gone;
    }
}

const std::vector<std::uint8_t>& virtual_devices::played(int id) const {
    static const std::vector<std::uint8_t> none;
    const output_state* s = at(outputs_, id);
    return s ? s->played : none;
}

std::vector<std::int16_t> virtual_devices::played_samples(int id) const {
    const auto& bytes = played(id);
    // Rounds down, so an odd last byte is left out: 5 bytes give 2 samples.
    std::vector<std::int16_t> out(bytes.size() / 2);
    std::memcpy(out.data(), bytes.data(), out.size() * 2);
    return out;
}

std::int64_t virtual_devices::starved(int id) const {
    const output_state* s = at(outputs_, id);
    return s ? s->starved : 0;
}
std::uint32_t virtual_devices::output_volume(int id) const {
    const output_state* s = at(outputs_, id);
    return s ? s->volume : 0;
}
int virtual_devices::output_opens(int id) const {
    const output_state* s = at(outputs_, id);
    return s ? s->opens : 0;
}
bool virtual_devices::output_is_open(int id) const {
    const output_state* s = at(outputs_, id);
    return s && s->device;
}

// Appends to what is still waiting, and works before the input is opened, since the feed belongs
// to the state and not to the device.
void virtual_devices::feed_input(int id, std::span<const std::int16_t> samples) {
    if (input_state* s = at(inputs_, id)) {
        s->feed.insert(s->feed.end(), samples.begin(), samples.end());
    }
}

} // namespace qorlum
