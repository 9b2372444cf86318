#include "pulse_device.h"

#include "pulse_library.h"

#include "platform/queued_buffers.h"
#include "platform/software_volume.h"

#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <deque>

namespace qorlum {

namespace {

constexpr const char* stream_name = "Qor Lumora: on-hold programme";
constexpr std::uint32_t target_ms = 2000; // what the server holds
constexpr std::uint32_t refill_ms = 1000; // what it asks for at a time
// A level change rewrites from this far past what the server last said it had played: the
// figure is a round trip old when it arrives.
constexpr std::uint32_t rewrite_margin_ms = 150;
// The stand-in's pace while the server is gone; the tick runs only then and while connecting,
// so a playing stream's thread wakes only when the server asks for more.
constexpr std::uint64_t tick_us = 100000;
constexpr int ticks_per_reconnect = 5;            // and its attempts to connect again
constexpr std::uint64_t answer_wait_us = 2000000; // for a connection or a stream to be ready

struct job {
    std::uint8_t* data;
    std::uint32_t length;
    std::uint64_t ticket;
    std::uint32_t done = 0;
};

pa_proplist* stream_properties(const pulse_functions& pa) {
    pa_proplist* p = pa.pa_proplist_new();
    pa.pa_proplist_sets(p, PA_PROP_MEDIA_NAME, stream_name);
    pa.pa_proplist_sets(p, PA_PROP_MEDIA_ROLE, "music");
    pa.pa_proplist_sets(p, PA_PROP_APPLICATION_NAME, "Qor Lumora");
    pa.pa_proplist_sets(p, PA_PROP_APPLICATION_ICON_NAME, "qorlum");
    return p;
}

timeval after_us(std::uint64_t us) {
    timeval tv{};
    ::gettimeofday(&tv, nullptr);
    const std::uint64_t total = static_cast<std::uint64_t>(tv.tv_usec) + us;
    tv.tv_sec += static_cast<time_t>(total / 1000000);
    tv.tv_usec = static_cast<suseconds_t>(total % 1000000);
    return tv;
}

class pulse_out;

} // namespace

// What the devices and their open outputs share: the volumes by id (read by the mainloop
// threads), and the outputs open now (user-interface thread only), told of a level change.
struct pulse_devices::shared {
    explicit shared(std::size_t n) : volume(n) {
        for (auto& v : volume) {
            v.store(full_volume);
        }
    }
    std::vector<std::atomic<std::uint32_t>> volume;
    std::vector<pulse_out*> open;
};

namespace {

// One stream on its own threaded mainloop. Every member below the queue's is the mainloop's:
// touched only in its callbacks or under its lock.
class pulse_out final : public wave_out {
public:
    pulse_out(host& h, const pulse_functions& pa, const wave_format& f, std::string sink,
              std::shared_ptr<pulse_devices::shared> shared, int id, notice_sink& owner)
        : host_(h), pa_(pa), shared_(std::move(shared)), id_(id),
          volume_(shared_->volume[static_cast<std::size_t>(id)]), bits_(f.bits_per_sample),
          frame_(f.block_align), rate_(f.samples_per_second),
          queue_(make_queued_buffers(h, notice_kind::output_done, handle(), owner)),
          weak_queue_(queue_), asked_sink_(std::move(sink)) {
        spec_.format = bits_ == 8 ? PA_SAMPLE_U8 : PA_SAMPLE_S16NE;
        spec_.rate = f.samples_per_second;
        spec_.channels = 1;
        loop_ = pa_.pa_threaded_mainloop_new();
        shared_->open.push_back(this);
    }

    ~pulse_out() override {
        std::erase(shared_->open, this);
        if (loop_) {
            pa_.pa_threaded_mainloop_lock(loop_);
            jobs_.clear();
            disconnect();
            if (tick_) {
                pa_.pa_threaded_mainloop_get_api(loop_)->time_free(tick_);
                tick_ = nullptr;
            }
            pa_.pa_threaded_mainloop_unlock(loop_);
            pa_.pa_threaded_mainloop_stop(loop_);
            pa_.pa_threaded_mainloop_free(loop_);
        }
        queue_->close();
    }

    // Connects and waits until the stream plays or the server says no; false then.
    bool start() {
        if (!loop_ || pa_.pa_threaded_mainloop_start(loop_) < 0) {
            return false;
        }
        pa_.pa_threaded_mainloop_lock(loop_);
        pa_mainloop_api* api = pa_.pa_threaded_mainloop_get_api(loop_);
        const timeval tv = after_us(tick_us);
        tick_ = api->time_new(api, &tv, &pulse_out::on_tick, this);
        connect();
        const timeval until = after_us(answer_wait_us);
        while (!ready() && !failed_ && !passed(until)) {
            pa_.pa_threaded_mainloop_wait(loop_); // signalled by every state change and tick
        }
        const bool ok = ready();
        pa_.pa_threaded_mainloop_unlock(loop_);
        return ok;
    }

    bool prepare(wave_header& h) override { return prepare_header(h); }
    bool unprepare(wave_header& h) override { return unprepare_header(*queue_, h); }

    bool write(wave_header& h) override {
        if (!can_queue(*queue_, h)) {
            return false;
        }
        const std::uint64_t ticket = queue_->queue(h);
        pa_.pa_threaded_mainloop_lock(loop_);
        jobs_.push_back({h.data, h.buffer_length, ticket});
        // Written at the server's next request, on the mainloop's thread: a write from here
        // would wake that thread for each buffer. Only a server kept waiting gets it now.
        if (starved_) {
            fill();
        }
        pa_.pa_threaded_mainloop_unlock(loop_);
        return true;
    }

    bool reset() override {
        pa_.pa_threaded_mainloop_lock(loop_);
        jobs_.clear();
        pa_.pa_threaded_mainloop_unlock(loop_);
        queue_->hand_back_all([](std::uint64_t) { return std::uint32_t{0}; });
        return true;
    }

    // The level changed: what the server has not played yet is written again at the new one.
    void level_changed() {
        pa_.pa_threaded_mainloop_lock(loop_);
        if (ready()) {
            if (pa_operation* o =
                    pa_.pa_stream_update_timing_info(stream_, &pulse_out::on_timing, this)) {
                pa_.pa_operation_unref(o);
            }
        }
        pa_.pa_threaded_mainloop_unlock(loop_);
    }

private:
    bool ready() const { return stream_ && pa_.pa_stream_get_state(stream_) == PA_STREAM_READY; }

    static bool passed(const timeval& until) {
        timeval now{};
        ::gettimeofday(&now, nullptr);
        return now.tv_sec > until.tv_sec ||
               (now.tv_sec == until.tv_sec && now.tv_usec >= until.tv_usec);
    }

    std::uint32_t bytes_of_ms(std::uint32_t ms) const {
        return static_cast<std::uint32_t>(std::uint64_t{rate_} * ms / 1000) * frame_;
    }

    void connect() {
        failed_ = false;
        pa_proplist* props = stream_properties(pa_);
        context_ = pa_.pa_context_new_with_proplist(pa_.pa_threaded_mainloop_get_api(loop_),
                                                    "Qor Lumora", props);
        pa_.pa_proplist_free(props);
        if (!context_) {
            failed_ = true;
            return;
        }
        pa_.pa_context_set_state_callback(context_, &pulse_out::on_context, this);
        if (pa_.pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            gone();
        }
    }

    void disconnect() {
        if (stream_) {
            pa_.pa_stream_set_state_callback(stream_, nullptr, nullptr);
            pa_.pa_stream_set_write_callback(stream_, nullptr, nullptr);
            pa_.pa_stream_set_moved_callback(stream_, nullptr, nullptr);
            pa_.pa_stream_disconnect(stream_);
            pa_.pa_stream_unref(stream_);
            stream_ = nullptr;
        }
        if (context_) {
            pa_.pa_context_set_state_callback(context_, nullptr, nullptr);
            pa_.pa_context_disconnect(context_);
            pa_.pa_context_unref(context_);
            context_ = nullptr;
        }
    }

    void open_stream() {
        pa_proplist* props = stream_properties(pa_);
        stream_ = pa_.pa_stream_new_with_proplist(context_, stream_name, &spec_, nullptr, props);
        pa_.pa_proplist_free(props);
        if (!stream_) {
            gone();
            return;
        }
        pa_.pa_stream_set_state_callback(stream_, &pulse_out::on_stream, this);
        pa_.pa_stream_set_write_callback(stream_, &pulse_out::on_writable, this);
        pa_.pa_stream_set_moved_callback(stream_, &pulse_out::on_moved, this);
        pa_buffer_attr attr{};
        attr.maxlength = static_cast<std::uint32_t>(-1);
        attr.tlength = bytes_of_ms(target_ms);
        attr.prebuf = static_cast<std::uint32_t>(-1);
        attr.minreq = bytes_of_ms(refill_ms);
        attr.fragsize = static_cast<std::uint32_t>(-1);
        // The sink the user moved the stream to comes first, then the one asked for.
        const std::string& sink = moved_sink_.empty() ? asked_sink_ : moved_sink_;
        written_ = 0;
        history_.clear();
        history_start_ = 0;
        if (pa_.pa_stream_connect_playback(stream_, sink.empty() ? nullptr : sink.c_str(), &attr,
                                           PA_STREAM_NOFLAGS, nullptr, nullptr) < 0) {
            gone();
        }
    }

    // The server or the sink went (or never answered): the stand-in takes over until a
    // reconnection plays. The context and the stream are let go at the next tick: libpulse
    // still uses them when the callback that tells of the failure returns.
    void gone() {
        failed_ = true;
        broken_ = true;
        if (!lost_ && was_ready_) {
            lost_ = true;
            queued_buffers::signal(host_, weak_queue_, notice_kind::output_lost);
        }
        credit_ = 0;
        ticks_to_reconnect_ = ticks_per_reconnect;
        arm_tick();
        pa_.pa_threaded_mainloop_signal(loop_, 0);
    }

    void arm_tick() {
        const timeval tv = after_us(tick_us);
        pa_.pa_threaded_mainloop_get_api(loop_)->time_restart(tick_, &tv);
    }

    void on_ready() {
        pa_.pa_threaded_mainloop_signal(loop_, 0);
        was_ready_ = true;
        if (lost_) {
            lost_ = false;
            queued_buffers::signal(host_, weak_queue_, notice_kind::output_back);
        }
        fill();
    }

    // Writes what the server asks for from the queued buffers in one piece, handing each back
    // once the server holds all of it. One piece is one block of the server's memory, which it
    // releases with a message when it has played it: a buffer at a time would wake this
    // thread once per buffer.
    void fill() {
        if (!ready()) {
            return;
        }
        std::size_t room = pa_.pa_stream_writable_size(stream_);
        if (room == static_cast<std::size_t>(-1)) {
            return;
        }
        room -= room % frame_;
        starved_ = room > 0 && jobs_.empty();
        std::size_t taken = 0;
        while (room > 0 && !jobs_.empty()) {
            job& j = jobs_.front();
            const std::size_t n = std::min<std::size_t>(room, j.length - j.done);
            const std::uint8_t* from = j.data + j.done;
            history_.insert(history_.end(), from, from + n);
            taken += n;
            j.done += static_cast<std::uint32_t>(n);
            room -= n;
            if (j.done == j.length) {
                queued_buffers::finished(host_, weak_queue_, j.ticket, j.length);
                jobs_.pop_front();
                starved_ = room > 0 && jobs_.empty();
            }
        }
        if (taken > 0) {
            put(history_.data() + (history_.size() - taken), taken, 0, PA_SEEK_RELATIVE);
            written_ += taken;
        }
        // Only what the server may still hold is kept for a rewrite.
        const std::size_t keep = bytes_of_ms(target_ms + refill_ms);
        if (history_.size() > keep) {
            const std::size_t cut = history_.size() - keep;
            history_.erase(history_.begin(), history_.begin() + static_cast<std::ptrdiff_t>(cut));
            history_start_ += cut;
        }
    }

    // `n` bytes at the volume of now, at `offset` as `seek` says.
    void put(const std::uint8_t* data, std::size_t n, std::int64_t offset, pa_seek_mode_t seek) {
        scratch_.resize(n);
        apply_volume(data, scratch_.data(), n, bits_,
                     mono_volume(volume_.load(std::memory_order_relaxed)));
        pa_.pa_stream_write(stream_, scratch_.data(), n, nullptr, offset, seek);
    }

    void rewrite() {
        const pa_timing_info* t = ready() ? pa_.pa_stream_get_timing_info(stream_) : nullptr;
        if (!t || t->read_index_corrupt || t->write_index_corrupt) {
            return;
        }
        std::int64_t from = t->read_index + bytes_of_ms(rewrite_margin_ms);
        from -= from % frame_;
        const auto start = static_cast<std::int64_t>(history_start_);
        const auto end = static_cast<std::int64_t>(written_);
        if (from >= end || from < start) {
            return;
        }
        put(history_.data() + (from - start), static_cast<std::size_t>(end - from), from,
            PA_SEEK_ABSOLUTE);
    }

    // While gone: buffers go back at the pace they would have played; a connection is tried
    // every second.
    void tick() {
        if (broken_) {
            broken_ = false;
            disconnect();
        }
        if (was_ready_ && !ready()) {
            credit_ += std::uint64_t{rate_} * frame_ * tick_us / 1000000;
            while (!jobs_.empty() && credit_ >= jobs_.front().length - jobs_.front().done) {
                credit_ -= jobs_.front().length - jobs_.front().done;
                queued_buffers::finished(host_, weak_queue_, jobs_.front().ticket,
                                         jobs_.front().length);
                jobs_.pop_front();
            }
            if (jobs_.empty()) {
                credit_ = 0;
            }
        }
        if (!context_ && --ticks_to_reconnect_ <= 0) {
            ticks_to_reconnect_ = ticks_per_reconnect;
            connect();
        }
        pa_.pa_threaded_mainloop_signal(loop_, 0);
    }

    static void on_context(pa_context* c, void* self) {
        auto* out = static_cast<pulse_out*>(self);
        switch (out->pa_.pa_context_get_state(c)) {
        case PA_CONTEXT_READY:
            out->open_stream();
            break;
        case PA_CONTEXT_FAILED:
        case PA_CONTEXT_TERMINATED:
            out->gone();
            break;
        default:
            break;
        }
    }

    static void on_stream(pa_stream* s, void* self) {
        auto* out = static_cast<pulse_out*>(self);
        switch (out->pa_.pa_stream_get_state(s)) {
        case PA_STREAM_READY:
            out->on_ready();
            break;
        case PA_STREAM_FAILED:
        case PA_STREAM_TERMINATED:
            // The server is there but the sink is not: a sink it was moved to that is gone
            // must not keep it from the default.
            if (out->pa_.pa_context_get_state(out->context_) == PA_CONTEXT_READY) {
                out->moved_sink_.clear();
            }
            out->gone();
            break;
        default:
            break;
        }
    }

    static void on_writable(pa_stream*, std::size_t, void* self) {
        static_cast<pulse_out*>(self)->fill();
    }

    static void on_moved(pa_stream* s, void* self) {
        auto* out = static_cast<pulse_out*>(self);
        if (const char* name = out->pa_.pa_stream_get_device_name(s)) {
            out->moved_sink_ = name;
        }
    }

    static void on_timing(pa_stream*, int success, void* self) {
        if (success) {
            static_cast<pulse_out*>(self)->rewrite();
        }
    }

    static void on_tick(pa_mainloop_api*, pa_time_event*, const timeval*, void* self) {
        auto* out = static_cast<pulse_out*>(self);
        out->tick();
        if (!out->ready()) {
            out->arm_tick();
        }
    }

public:
    int id() const { return id_; }

private:
    host& host_;
    const pulse_functions& pa_;
    const std::shared_ptr<pulse_devices::shared> shared_;
    const int id_;
    std::atomic<std::uint32_t>& volume_;
    int bits_;
    std::uint32_t frame_;
    std::uint32_t rate_;
    std::shared_ptr<queued_buffers> queue_; // user-interface thread only
    const std::weak_ptr<queued_buffers> weak_queue_;

    const std::string asked_sink_; // "" for the server's default
    pa_sample_spec spec_{};
    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    pa_time_event* tick_ = nullptr;
    std::deque<job> jobs_;
    std::string moved_sink_;
    std::vector<std::uint8_t> history_; // unscaled bytes from history_start_ to written_
    std::uint64_t history_start_ = 0;
    std::uint64_t written_ = 0; // the stream's write index
    std::vector<std::uint8_t> scratch_;
    std::uint64_t credit_ = 0; // bytes of real time the stand-in owes
    int ticks_to_reconnect_ = ticks_per_reconnect;
    bool failed_ = false; // no stream now
    bool broken_ = false;
    bool starved_ = false; // the server asked for more than the queue held    // the context or the
                           // stream failed; let go at the next tick
    bool was_ready_ = false; // it played once: a loss from then on is told
    bool lost_ = false;
};

} // namespace

pulse_devices::pulse_devices(host& h, std::vector<alsa_pcm> outputs, std::vector<alsa_pcm> inputs,
                             std::vector<std::string> sinks)
    : host_(h), alsa_(
                    h,
                    [&] {
                        for (const std::string& s : sinks) {
                            outputs.push_back(alsa_pcm_named(s));
                        }
                        return std::move(outputs);
                    }(),
                    std::move(inputs)),
      sinks_(std::move(sinks)),
      shared_(std::make_shared<shared>(static_cast<std::size_t>(alsa_.output_count()))) {}

pulse_devices::~pulse_devices() = default;

int pulse_devices::output_count() const {
    return alsa_.output_count();
}
std::string pulse_devices::output_name(int id) const {
    return alsa_.output_name(id);
}
std::string pulse_devices::output_key(int id) const {
    return alsa_.output_key(id);
}

std::optional<std::string> pulse_devices::native_sink(int id) const {
    const std::string key = alsa_.output_key(id);
    if (key == "default" || key == "pulse") {
        return std::string();
    }
    if (std::find(sinks_.begin(), sinks_.end(), key) != sinks_.end()) {
        return key;
    }
    return std::nullopt;
}

std::unique_ptr<wave_out> pulse_devices::open_output(int id, const wave_format& f,
                                                     notice_sink& sink) {
    const std::optional<std::string> native = native_sink(id);
    if (!native) {
        return alsa_.open_output(id, f, sink);
    }
    const pulse_functions* pa = pulse_library();
    if (!pa || !supported_format(f)) {
        return nullptr;
    }
    auto out = std::make_unique<pulse_out>(host_, *pa, f, *native, shared_, id, sink);
    if (!out->start()) {
        return nullptr;
    }
    return out;
}

bool pulse_devices::set_output_volume(int id, std::uint32_t volume) {
    if (!native_sink(id)) {
        return alsa_.set_output_volume(id, volume);
    }
    shared_->volume[static_cast<std::size_t>(id)].store(volume);
    for (pulse_out* out : shared_->open) {
        if (out->id() == id) {
            out->level_changed();
        }
    }
    return true;
}

bool pulse_server_answers(const std::string* sink) {
    const pulse_functions* pa = pulse_library();
    if (!pa) {
        return false;
    }
    pa_threaded_mainloop* loop = pa->pa_threaded_mainloop_new();
    if (!loop || pa->pa_threaded_mainloop_start(loop) < 0) {
        if (loop) {
            pa->pa_threaded_mainloop_free(loop);
        }
        return false;
    }
    struct probe {
        const pulse_functions* pa;
        pa_threaded_mainloop* loop;
        int answer = 0; // 1 yes, -1 no
    } p{pa, loop};
    pa->pa_threaded_mainloop_lock(loop);
    pa_context* c = pa->pa_context_new(pa->pa_threaded_mainloop_get_api(loop), "Qor Lumora");
    const auto on_state = [](pa_context* ctx, void* data) {
        auto* p = static_cast<probe*>(data);
        const pa_context_state_t s = p->pa->pa_context_get_state(ctx);
        if (s == PA_CONTEXT_READY) {
            p->answer = 1;
        } else if (s == PA_CONTEXT_FAILED || s == PA_CONTEXT_TERMINATED) {
            p->answer = -1;
        }
        p->pa->pa_threaded_mainloop_signal(p->loop, 0);
    };
    bool yes = false;
    if (c) {
        pa->pa_context_set_state_callback(c, on_state, &p);
        if (pa->pa_context_connect(c, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
            const timeval until = after_us(answer_wait_us);
            while (p.answer == 0) {
                timeval now{};
                ::gettimeofday(&now, nullptr);
                if (now.tv_sec > until.tv_sec) {
                    break;
                }
                pa->pa_threaded_mainloop_unlock(loop);
                ::usleep(10000);
                pa->pa_threaded_mainloop_lock(loop);
            }
        }
        yes = p.answer == 1;
        if (yes && sink) {
            p.answer = 0;
            const auto on_sink = [](pa_context*, const pa_sink_info* info, int eol, void* data) {
                auto* p = static_cast<probe*>(data);
                if (info) {
                    p->answer = 1;
                } else if (eol != 0 && p->answer == 0) {
                    p->answer = -1;
                }
                p->pa->pa_threaded_mainloop_signal(p->loop, 0);
            };
            if (pa_operation* o =
                    pa->pa_context_get_sink_info_by_name(c, sink->c_str(), on_sink, &p)) {
                while (p.answer == 0 && pa->pa_context_get_state(c) == PA_CONTEXT_READY) {
                    pa->pa_threaded_mainloop_wait(loop);
                }
                pa->pa_operation_unref(o);
            }
            yes = p.answer == 1;
        }
        pa->pa_context_set_state_callback(c, nullptr, nullptr);
        pa->pa_context_disconnect(c);
        pa->pa_context_unref(c);
    }
    pa->pa_threaded_mainloop_unlock(loop);
    pa->pa_threaded_mainloop_stop(loop);
    pa->pa_threaded_mainloop_free(loop);
    return yes;
}

} // namespace qorlum
