/*
 * Tracks the buffers queued on a device and turns completion reports into notices on the host's
 * thread. Each queued buffer gets a ticket; a report travels as a posted task holding only a weak
 * reference, and is matched against the front of the queue when it runs. Handing everything back
 * empties the queue first, which makes reports still on their way stale.
 */
#include "platform/queued_buffers.h"

#include <algorithm>

namespace qorlum {

bool supported_format(const wave_format& f) {
    if (f.tag != 1 || f.channels != 1 || f.samples_per_second != 11025) {
        return false;
    }
    const std::uint16_t bytes = f.bits_per_sample / 8;
    // The derived fields must agree: 16-bit mono needs a block of 2 bytes and 22050 bytes per
    // second.
    return (f.bits_per_sample == 8 || f.bits_per_sample == 16) && f.block_align == bytes &&
           f.bytes_per_second == f.samples_per_second * bytes;
}

queued_buffers::queued_buffers(host& h, notice_kind kind, device_handle handle, notice_sink& sink)
    : host_(h), kind_(kind), handle_(handle), sink_(sink) {}

std::shared_ptr<queued_buffers> make_queued_buffers(host& h, notice_kind kind, device_handle handle,
                                                    notice_sink& sink) {
    auto q = std::make_shared<queued_buffers>(h, kind, handle, sink);
    // A weak reference, so the queue does not keep itself alive; hand_back_all copies it into its
    // tasks.
    q->self_ = q;
    return q;
}

std::uint64_t queued_buffers::queue(wave_header& h) {
    h.flags &= ~header_done;
    queue_.push_back({&h, next_ticket_});
    return next_ticket_++;
}

bool queued_buffers::is_queued(const wave_header& h) const {
    return std::any_of(queue_.begin(), queue_.end(),
                       [&](const entry& e) { return e.header == &h; });
}

void queued_buffers::finished(host& h, const std::weak_ptr<queued_buffers>& q, std::uint64_t ticket,
                              std::uint32_t recorded) {
    h.post([q, ticket, recorded] {
        if (auto self = q.lock()) {
            self->deliver(ticket, recorded);
        }
    });
}

void queued_buffers::signal(host& h, const std::weak_ptr<queued_buffers>& q, notice_kind kind) {
    h.post([q, kind] {
        if (auto self = q.lock(); self && !self->closed_) {
            self->sink_.notice({kind, self->handle_, nullptr});
        }
    });
}

void queued_buffers::deliver(std::uint64_t ticket, std::uint32_t recorded) {
    // If ticket 4 was handed back and 5 queued since, a late report for 4 meets 5 at the front and
    // is dropped.
    if (closed_ || queue_.empty() || queue_.front().ticket != ticket) {
        return;
    }
    wave_header* h = queue_.front().header;
    queue_.pop_front();
    h->bytes_recorded = recorded;
    h->flags |= header_done;
    notify(h);
}

void queued_buffers::notify(wave_header* h) {
    sink_.notice({kind_, handle_, h});
}

bool prepare_header(wave_header& h) {
    if (h.data == nullptr) {
        return false;
    }
    h.flags |= header_prepared;
    return true;
}

bool can_queue(const queued_buffers& q, const wave_header& h) {
    return (h.flags & header_prepared) && !q.is_queued(h);
}

bool unprepare_header(const queued_buffers& q, wave_header& h) {
    if (q.is_queued(h)) {
        return false;
    }
    h.flags &= ~header_prepared;
    return true;
}

void queued_buffers::hand_back_all(const std::function<std::uint32_t(std::uint64_t)>& recorded) {
    std::deque<entry> back;
    back.swap(queue_);
    for (const entry& e : back) {
        e.header->bytes_recorded = recorded(e.ticket);
        // Headers are marked done at once, ahead of their notices, and are already off the queue,
        // so they can be unprepared straight away.
        e.header->flags |= header_done;
        host_.post([q = self_, h = e.header] {
            auto self = q.lock();
            // Checked when the task runs, because close may come after the posting.
            if (self && !self->closed_) {
                self->notify(h);
            }
        });
    }
}

} // namespace qorlum
