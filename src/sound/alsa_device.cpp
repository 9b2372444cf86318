#include "alsa_device.h"

#include "alsa_stream.h"
#include "platform/queued_buffers.h"
#include "platform/software_volume.h"

#include "alsa_library.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace qorlum {

struct alsa_devices::volume_table {
    explicit volume_table(std::size_t n) : volume(n) {
        for (auto& v : volume) {
            v.store(full_volume);
        }
    }
    std::vector<std::atomic<std::uint32_t>> volume;
};

namespace {

// Frames a worker moves at a time: the volume and a reset take effect within one chunk. An
// output's chunk is ALSA's period, so one wake-up writes one chunk whole.
constexpr std::size_t output_chunk_frames = alsa_stream::output_period_frames;
constexpr std::size_t input_chunk_frames = 2048;
// How long after a reset the worker waits for the close that usually follows (see `serve`).
constexpr auto close_grace = std::chrono::milliseconds(100);
constexpr std::size_t max_product = 31;

// A buffer on the worker's queue. The header itself stays the owner's: the worker only uses
// the data it was given, which the owner leaves alone until the buffer comes back.
struct job {
    std::uint8_t* data;
    std::uint32_t length;
    std::uint64_t ticket;
    std::uint32_t done = 0;
};

// The part both directions share: the interface's buffer bookkeeping, the worker thread with
// its queue and loop, and the owner's side. `Device` is wave_out or wave_in.
template <class Device> class alsa_worker : public Device {
public:
    bool prepare(wave_header& h) override { return prepare_header(h); }
    bool unprepare(wave_header& h) override { return unprepare_header(*queue_, h); }
    bool reset() override {
        reset_queue();
        return true;
    }

protected:
    alsa_worker(host& h, std::unique_ptr<alsa_stream> s, const wave_format& f, notice_kind kind,
                notice_sink& sink)
        : host_(h), stream_(std::move(s)), frame_bytes_(f.block_align), bits_(f.bits_per_sample),
          queue_(make_queued_buffers(h, kind, this->handle(), sink)), weak_queue_(queue_) {}

    void stop() {
        {
            std::lock_guard lock(mutex_);
            quit_ = true;
            jobs_.clear();
        }
        cv_.notify_all();
        stream_->interrupt();
        if (thread_.joinable()) {
            thread_.join();
        }
        queue_->close();
    }

    bool enqueue(wave_header& h) {
        if (!can_queue(*queue_, h)) {
            return false;
        }
        const std::uint64_t ticket = queue_->queue(h);
        {
            std::lock_guard lock(mutex_);
            jobs_.push_back({h.data, h.buffer_length, ticket});
        }
        cv_.notify_all();
        return true;
    }

    // The worker's loop: after a reset it drops ALSA's buffer; while there is work (and, for
    // an input, recording runs) `step(lock, scratch)` moves one chunk, called with the lock held
    // and returning with it held.
    //
    // A reset is nearly always followed at once by a close, whose closing of the PCM drops the
    // buffer anyway. So the drop waits a moment for the close (or for new buffers): on a sound
    // server that has stopped answering every drop waits out the plugin's own timeout, and a
    // close must not have to wait out two.
    template <class Step> void serve(bool needs_start, std::size_t chunk_frames, Step step) {
        std::vector<std::uint8_t> scratch(chunk_frames * frame_bytes_);
        std::unique_lock lock(mutex_);
        while (!quit_) {
            if (seen_generation_ != generation_) {
                seen_generation_ = generation_;
                cv_.wait_for(lock, close_grace, [&] { return quit_ || !jobs_.empty(); });
                if (quit_) {
                    break;
                }
                lock.unlock();
                stream_->drop();
                lock.lock();
                continue;
            }
            if (jobs_.empty() || (needs_start && !started_)) {
                cv_.wait(lock);
                continue;
            }
            step(lock, scratch);
        }
    }

    // What a transfer asks when interrupted: whether a close or a reset since this chunk
    // began wants it to give up.
    alsa_stream::cancelled cancelled() {
        return [this, gen = seen_generation_] {
            std::lock_guard lock(mutex_);
            return quit_ || generation_ != gen;
        };
    }

    std::weak_ptr<queued_buffers> weak_queue() const { return weak_queue_; }

    void finished(std::uint64_t ticket, std::uint32_t recorded) {
        queued_buffers::finished(host_, weak_queue_, ticket, recorded);
    }

    host& host_;
    std::unique_ptr<alsa_stream> stream_;
    const std::uint32_t frame_bytes_;
    const int bits_;

    std::mutex mutex_; // guards what follows, shared by the owner and the worker
    std::condition_variable cv_;
    std::deque<job> jobs_;
    std::uint64_t generation_ = 0; // counts resets
    bool started_ = false;         // input only: recording runs
    bool quit_ = false;

    std::uint64_t seen_generation_ = 0; // worker only
    std::thread thread_;

private:
    // Hands every queued buffer back with what it holds so far; the worker drops ALSA's.
    void reset_queue() {
        std::deque<job> back;
        {
            std::lock_guard lock(mutex_);
            back.swap(jobs_);
            ++generation_;
            started_ = false;
        }
        cv_.notify_all();
        stream_->interrupt();
        queue_->hand_back_all([&](std::uint64_t ticket) {
            auto it = std::find_if(back.begin(), back.end(),
                                   [&](const job& j) { return j.ticket == ticket; });
            return it == back.end() ? std::uint32_t{0} : it->done;
        });
    }

    std::shared_ptr<queued_buffers> queue_; // user-interface thread only
    const std::weak_ptr<queued_buffers> weak_queue_;
};

class alsa_out final : public alsa_worker<wave_out> {
public:
    alsa_out(host& h, std::unique_ptr<alsa_stream> s, const wave_format& f, notice_sink& sink,
             std::shared_ptr<alsa_devices::volume_table> volumes, int id)
        : alsa_worker(h, std::move(s), f, notice_kind::output_done, sink),
          volumes_(std::move(volumes)), id_(static_cast<std::size_t>(id)) {
        // The PCM vanishing and coming back, from the worker, reach the owner as notices.
        stream_->tell_presence([&h, q = weak_queue()](bool there) {
            queued_buffers::signal(h, q,
                                   there ? notice_kind::output_back : notice_kind::output_lost);
        });
        thread_ = std::thread([this] {
            serve(false, output_chunk_frames, [this](auto& l, auto& b) { step(l, b); });
        });
    }
    ~alsa_out() override { stop(); }

    bool write(wave_header& h) override { return enqueue(h); }

private:
    // Takes the next chunk of the front buffer at the volume of now, writes it without the
    // lock, and reports the buffer once its last chunk is written.
    void step(std::unique_lock<std::mutex>& lock, std::vector<std::uint8_t>& scratch) {
        job& j = jobs_.front();
        const std::uint32_t left = (j.length - j.done) / frame_bytes_ * frame_bytes_;
        const auto bytes =
            std::min<std::uint32_t>(left, static_cast<std::uint32_t>(scratch.size()));
        const std::uint32_t v = volumes_->volume[id_].load(std::memory_order_relaxed);
        apply_volume(j.data + j.done, scratch.data(), bytes, bits_, mono_volume(v));
        j.done += bytes;
        std::optional<std::uint64_t> last;
        const std::uint32_t length = j.length;
        if (j.done + frame_bytes_ > j.length) {
            last = j.ticket;
            jobs_.pop_front();
        }
        auto stop = cancelled();
        lock.unlock();
        stream_->transfer(scratch.data(), bytes / frame_bytes_, stop);
        if (last) {
            finished(*last, length);
        }
        lock.lock();
    }

    std::shared_ptr<alsa_devices::volume_table> volumes_;
    std::size_t id_;
};

class alsa_in final : public alsa_worker<wave_in> {
public:
    alsa_in(host& h, std::unique_ptr<alsa_stream> s, const wave_format& f, notice_sink& sink)
        : alsa_worker(h, std::move(s), f, notice_kind::input_data, sink) {
        thread_ = std::thread(
            [this] { serve(true, input_chunk_frames, [this](auto& l, auto& b) { step(l, b); }); });
    }
    ~alsa_in() override { stop(); }

    bool add_buffer(wave_header& h) override { return enqueue(h); }
    bool start() override {
        {
            std::lock_guard lock(mutex_);
            started_ = true;
        }
        cv_.notify_all();
        return true;
    }

private:
    // Reads a chunk without the lock, spreads it over the queued buffers under it, and reports
    // the buffers it filled once the lock is let go.
    void step(std::unique_lock<std::mutex>& lock, std::vector<std::uint8_t>& scratch) {
        const std::uint64_t gen = generation_;
        auto stop = cancelled();
        lock.unlock();
        stream_->transfer(scratch.data(), input_chunk_frames, stop);
        lock.lock();
        if (gen != generation_) {
            return; // a reset came meanwhile: what was read belongs to no buffer
        }
        full_.clear();
        std::size_t at = 0;
        while (at < scratch.size() && !jobs_.empty()) {
            job& j = jobs_.front();
            // Whole samples only: a buffer's odd last byte stays empty, so the next buffer
            // starts on a sample.
            const std::size_t left = (j.length - j.done) / frame_bytes_ * frame_bytes_;
            const std::size_t take = std::min<std::size_t>(left, scratch.size() - at);
            std::memcpy(j.data + j.done, scratch.data() + at, take);
            j.done += static_cast<std::uint32_t>(take);
            at += take;
            if (j.done + frame_bytes_ > j.length) {
                full_.push_back({j.ticket, j.done});
                jobs_.pop_front();
            }
        }
        if (full_.empty()) {
            return;
        }
        lock.unlock();
        for (const auto& [ticket, recorded] : full_) {
            finished(ticket, recorded);
        }
        lock.lock();
    }

    std::vector<std::pair<std::uint64_t, std::uint32_t>> full_; // worker only: reused, no churn
};

// Only with the hints of a loaded library.
std::string hint_text(void* hint, const char* id) {
    char* s = alsa_library()->snd_device_name_get_hint(hint, id);
    if (!s) {
        return {};
    }
    std::string text(s);
    std::free(s);
    return text;
}

} // namespace

std::string alsa_product_name(const std::string& desc, const std::string& name, std::size_t room) {
    std::string product = desc.substr(0, desc.find('\n'));
    if (product.empty()) {
        product = name;
    }
    // Names are UTF-8: the cut goes back to the start of the character it would split.
    std::size_t cut = std::min(product.size(), room);
    while (cut > 0 && cut < product.size() &&
           (static_cast<unsigned char>(product[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    // A cut inside a word keeps the words before it whole; a text of one long word is cut
    // where it must be.
    if (cut < product.size() && product[cut] != ' ') {
        const std::size_t blank = product.rfind(' ', cut);
        if (blank != std::string::npos && blank > 0) {
            cut = blank;
        }
    }
    product.resize(cut);
    while (!product.empty() && product.back() == ' ') {
        product.pop_back(); // a cut between words leaves no trailing blank
    }
    return product;
}

void tell_alike_apart(std::vector<alsa_pcm>& list, const std::vector<std::string>& descs) {
    std::vector<bool> alike(list.size(), false);
    for (std::size_t i = 0; i < list.size(); ++i) {
        for (std::size_t j = i + 1; j < list.size(); ++j) {
            if (list[i].product == list[j].product) {
                alike[i] = alike[j] = true;
            }
        }
    }
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (!alike[i] || i >= descs.size()) {
            continue;
        }
        const std::string& name = list[i].name;
        const std::string suffix = " (" + name + ")";
        if (suffix.size() + 1 >= max_product) {
            // No room for words beside it: the name's end, where two names of one card differ.
            list[i].product =
                name.size() > max_product ? name.substr(name.size() - max_product) : name;
            continue;
        }
        const std::string words = alsa_product_name(descs[i], name, max_product - suffix.size());
        list[i].product = words.empty() ? alsa_product_name(name, name) : words + suffix;
    }
}

namespace {

const alsa_pcm* entry(const std::vector<alsa_pcm>& list, int id) {
    return id >= 0 && id < static_cast<int>(list.size()) ? &list[static_cast<std::size_t>(id)]
                                                         : nullptr;
}

} // namespace

bool alsa_pcm_offered(const std::string& name) {
    // A plugin's hint names the plugin, with the card and device after a colon when it has any.
    const std::string plugin = name.substr(0, name.find(':'));
    static const char* const left_out[] = {"null",     "samplerate", "speexrate", "lavrate",
                                           "lavcrate", "speex",      "jack",      "oss",
                                           "upmix",    "vdownmix"};
    return std::none_of(std::begin(left_out), std::end(left_out), [&](const char* p) {
        // The rate converters come in several qualities: "samplerate_best", "speexrate_medium".
        return plugin == p || plugin.rfind(std::string(p) + '_', 0) == 0;
    });
}

std::vector<alsa_pcm> list_alsa_pcms(bool output) {
    std::vector<alsa_pcm> list{{"default", "Default"}};
    std::vector<std::string> descs{""};
    void** hints = nullptr;
    const alsa_functions* lib = alsa_library();
    if (!lib || lib->snd_device_name_hint(-1, "pcm", &hints) < 0 || !hints) {
        return list;
    }
    const char* const wanted = output ? "Output" : "Input";
    for (void** h = hints; *h; ++h) {
        const std::string name = hint_text(*h, "NAME");
        const std::string io = hint_text(*h, "IOID");
        if (name.empty() || (!io.empty() && io != wanted) || !alsa_pcm_offered(name)) {
            continue;
        }
        const std::string desc = hint_text(*h, "DESC");
        const std::string product = alsa_product_name(desc, name);
        if (name == "default") {
            list.front().product = product;
            descs.front() = desc;
        } else {
            list.push_back({name, product});
            descs.push_back(desc);
        }
    }
    lib->snd_device_name_free_hint(hints);
    tell_alike_apart(list, descs);
    return list;
}

alsa_pcm alsa_pcm_named(const std::string& name) {
    return {name, alsa_product_name(name, name)};
}

std::optional<std::string> alsa_pcm_refusal(const std::string& name, bool output) {
    std::string why;
    const alsa_functions* lib = alsa_library(&why);
    if (!lib) {
        return why;
    }
    snd_pcm_t* pcm = nullptr;
    const int rc = lib->snd_pcm_open(&pcm, name.c_str(),
                                     output ? SND_PCM_STREAM_PLAYBACK : SND_PCM_STREAM_CAPTURE,
                                     SND_PCM_NONBLOCK);
    if (rc == 0) {
        lib->snd_pcm_close(pcm);
        return std::nullopt;
    }
    if (rc == -EBUSY || rc == -EAGAIN) {
        return std::nullopt;
    }
    return std::string(lib->snd_strerror(rc));
}

alsa_devices::alsa_devices(host& h)
    : alsa_devices(h, list_alsa_pcms(true), list_alsa_pcms(false)) {}

alsa_devices::alsa_devices(host& h, std::vector<alsa_pcm> outputs, std::vector<alsa_pcm> inputs)
    : host_(h), outputs_(std::move(outputs)), inputs_(std::move(inputs)),
      volumes_(std::make_shared<volume_table>(outputs_.size())) {}

int alsa_devices::output_count() const {
    return static_cast<int>(outputs_.size());
}
int alsa_devices::input_count() const {
    return static_cast<int>(inputs_.size());
}

std::string alsa_devices::output_name(int id) const {
    const alsa_pcm* e = entry(outputs_, id);
    return e ? e->product : std::string();
}
std::string alsa_devices::output_key(int id) const {
    const alsa_pcm* e = entry(outputs_, id);
    return e ? e->name : std::string();
}
std::string alsa_devices::input_name(int id) const {
    const alsa_pcm* e = entry(inputs_, id);
    return e ? e->product : std::string();
}
std::string alsa_devices::input_key(int id) const {
    const alsa_pcm* e = entry(inputs_, id);
    return e ? e->name : std::string();
}

namespace {

int find_pcm(const std::vector<alsa_pcm>& list, const std::string& name) {
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i].name == name || list[i].product == name) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

} // namespace

int alsa_devices::find_output(const std::string& name) const {
    return find_pcm(outputs_, name);
}
int alsa_devices::find_input(const std::string& name) const {
    return find_pcm(inputs_, name);
}

std::unique_ptr<wave_out> alsa_devices::open_output(int id, const wave_format& f,
                                                    notice_sink& sink) {
    const alsa_pcm* e = entry(outputs_, id);
    if (!e || !supported_format(f)) {
        return nullptr;
    }
    auto stream = std::make_unique<alsa_stream>(e->name, true, f.bits_per_sample);
    if (!stream->open()) {
        return nullptr;
    }
    return std::make_unique<alsa_out>(host_, std::move(stream), f, sink, volumes_, id);
}

std::unique_ptr<wave_in> alsa_devices::open_input(int id, const wave_format& f, notice_sink& sink) {
    const alsa_pcm* e = entry(inputs_, id);
    if (!e || !supported_format(f)) {
        return nullptr;
    }
    auto stream = std::make_unique<alsa_stream>(e->name, false, f.bits_per_sample);
    if (!stream->open()) {
        return nullptr;
    }
    return std::make_unique<alsa_in>(host_, std::move(stream), f, sink);
}

bool alsa_devices::set_output_volume(int id, std::uint32_t volume) {
    if (!entry(outputs_, id)) {
        return false;
    }
    volumes_->volume[static_cast<std::size_t>(id)].store(volume, std::memory_order_relaxed);
    return true;
}

} // namespace qorlum
