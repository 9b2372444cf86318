// The owner's side of an open device's queue: the headers queued on it, in order, and the
// delivery of their notices on the user-interface thread.
//
// A back end's worker reports a finished buffer by its ticket through `finished`, from any
// thread; the notice is delivered by a task on the host, which sets the done flag then. A
// report for a buffer that a reset has already handed back finds another ticket at the front
// and is dropped, so every queued buffer gets exactly one notice. After `close` nothing more
// is delivered, so a sink may go away with its device.
#pragma once

#include "platform/host.h"
#include "platform/sound_device.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

namespace qorlum {

class queued_buffers {
public:
    queued_buffers(host& h, notice_kind kind, device_handle handle, notice_sink& sink);

    // User-interface thread: appends `h`, clears its done flag, returns its ticket.
    std::uint64_t queue(wave_header& h);
    bool is_queued(const wave_header& h) const;
    bool empty() const { return queue_.empty(); }

    // Any thread: the device is done with the buffer of `ticket`, having filled `recorded`
    // bytes of it (input; output passes its length).
    static void finished(host& h, const std::weak_ptr<queued_buffers>& q, std::uint64_t ticket,
                         std::uint32_t recorded);

    // Any thread: a notice about the device itself (output_lost, output_back), delivered in
    // order with the buffers' notices posted before it, and not after `close`.
    static void signal(host& h, const std::weak_ptr<queued_buffers>& q, notice_kind kind);

    // User-interface thread: every queued buffer is done now; `recorded(ticket)` gives the
    // bytes each holds. Their notices are posted in queue order.
    void hand_back_all(const std::function<std::uint32_t(std::uint64_t)>& recorded);

    void close() { closed_ = true; }

private:
    struct entry {
        wave_header* header;
        std::uint64_t ticket;
    };
    void deliver(std::uint64_t ticket, std::uint32_t recorded);
    void notify(wave_header* h);

    host& host_;
    notice_kind kind_;
    device_handle handle_;
    notice_sink& sink_;
    std::deque<entry> queue_;
    std::uint64_t next_ticket_ = 0;
    bool closed_ = false;
    std::weak_ptr<queued_buffers> self_;

    friend std::shared_ptr<queued_buffers> make_queued_buffers(host&, notice_kind, device_handle,
                                                               notice_sink&);
};

std::shared_ptr<queued_buffers> make_queued_buffers(host& h, notice_kind kind, device_handle handle,
                                                    notice_sink& sink);

// Prepare, write (add) and unprepare as every back end checks them: a header needs data to be
// prepared, is queued only once prepared and while not queued already, and cannot be
// unprepared while it is queued.
bool prepare_header(wave_header& h);
bool can_queue(const queued_buffers& q, const wave_header& h);
bool unprepare_header(const queued_buffers& q, wave_header& h);

} // namespace qorlum
