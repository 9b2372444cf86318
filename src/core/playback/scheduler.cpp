#include "playback/scheduler.h"

#include "model/program.h"

namespace qorlum {

namespace {

constexpr std::uint16_t least_top_weight = 35;
constexpr std::int32_t budget_samples = 231525000; // 11025 * 21000
constexpr std::int32_t lead_samples = 143325;      // 13 seconds
constexpr std::uint16_t wait_count_limit = 126;

// The load and the chances are 32-bit sums and products that a bad pack (lengths near 2^32)
// can push past the 32-bit range; they wrap there instead of overflowing.
std::int32_t wrap32(std::int64_t v) {
    return static_cast<std::int32_t>(v);
}

std::int16_t chance(const mes_blk& r, std::uint16_t w, const rotation_terms& t) {
    if (w == 0) {
        return 0;
    }
    std::int32_t top_squared = t.top_weight * t.top_weight;
    std::int32_t product = wrap32(std::int64_t{r.wait_count + 1} * w * w * 100);
    int p = static_cast<std::int16_t>(product / top_squared) + t.bias;
    return static_cast<std::int16_t>(p < 0 ? 0 : p);
}

// One visit: rolls the dice and either chooses the record or lets it wait once more.
bool visit(mes_blk& r, const rotation_terms& t, scheduler_state& s, const clock_snapshot& c) {
    s.dice = static_cast<std::uint16_t>(((c.now & 63) + s.dice + 20) % 100);
    std::int16_t p = chance(r, weight(r, c), t);
    if (s.dice < static_cast<std::uint16_t>(p)) {
        r.wait_count = 0;
        return true;
    }
    if (r.wait_count < wait_count_limit) {
        ++r.wait_count;
    }
    return false;
}

// Visits the entries of a table of n once each until `pick` takes one, and returns its index,
// or n when none was taken. With no valid `current` the walk is 0 .. n-1; otherwise it starts
// after `current`, wraps at n, and visits `current` itself last.
template <class Pick> std::int8_t round_robin(std::int8_t current, std::int8_t n, Pick pick) {
    if (current < 0 || current >= n) {
        for (std::int8_t i = 0; i < n; ++i) {
            if (pick(i)) {
                return i;
            }
        }
        return n;
    }
    std::int8_t i = current;
    do {
        i = static_cast<std::int8_t>(i + 1 == n ? 0 : i + 1);
        if (pick(i)) {
            return i;
        }
    } while (i != current);
    return n;
}

} // namespace

rotation_terms rotation_terms_of(const message_table& messages, const clock_snapshot& clock) {
    rotation_terms t;
    t.top_weight = least_top_weight;
    for (const mes_blk& r : messages.entries()) {
        std::uint16_t w = weight(r, clock);
        if (w > t.top_weight) {
            t.top_weight = w;
        }
    }
    const std::int32_t top = t.top_weight;
    t.budget = budget_samples / top;
    std::uint32_t load = 0;
    for (const mes_blk& r : messages.entries()) {
        auto length = static_cast<std::int32_t>(r.length);
        std::int64_t term = std::int64_t{length / top + lead_samples / top} * weight(r, clock);
        load += static_cast<std::uint32_t>(wrap32(term));
    }
    t.load = static_cast<std::int32_t>(load);
    // The divisor is positive for every real table; only a load wrapped negative by absurd
    // lengths can make it zero, and a division by zero must not end the programme.
    std::int32_t divisor = (t.load >> 8) + 3165;
    if (divisor == 0) {
        divisor = 1;
    }
    t.gap = wrap32(std::int64_t{t.budget / divisor} * 559);
    std::int32_t bias =
        t.load < t.budget ? 50 - t.load / (t.budget / 50) : t.budget / (t.load / 50) - 50;
    t.bias = static_cast<std::int16_t>(bias);
    return t;
}

void choose_next_message(program& p) {
    scheduler_state& s = p.scheduler;
    message_table& table = p.messages;
    const rotation_terms t = rotation_terms_of(table, p.clock);
    s.gap = t.gap;
    s.current_message = round_robin(s.current_message, table.count, [&](std::int8_t i) {
        return visit(table.items[static_cast<std::size_t>(i)], t, s, p.clock);
    });
}

void choose_next_music(program& p) {
    const music_table& table = p.background_music;
    p.scheduler.current_music =
        round_robin(p.scheduler.current_music, table.count, [&](std::int8_t i) {
            const mus_blk& r = table.items[static_cast<std::size_t>(i)];
            return r.repeat_count > 0 && eligible(r, p.clock);
        });
}

} // namespace qorlum
