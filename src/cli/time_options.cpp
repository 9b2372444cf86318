/*
 * Reads both options through one parser and keeps the start of the first span and the end of the
 * second as a half-open range.
 */
#include "time_options.h"

#include "tool_errors.h"

#include <string>
#include <utility>

namespace qorlum::cli {

std::optional<stretch> stretch_of(const command_args& a, std::int64_t now) {
    time_span from{0, 0};
    time_span to{now, now};
    // An absent flag keeps its default; {now, now} is an instant, so the range then ends at now +
    // 1.
    for (auto [flag, span] : {std::pair{"--from", &from}, std::pair{"--to", &to}}) {
        if (const auto text = a.text(flag)) {
            const auto parsed = parse_time_words(*text, now);
            if (!parsed) {
                fail(error_code::bad_value,
                     std::string(flag) + " " + quoted_input(*text) +
                         " (2027-01-05, 2027-01-05 09:00, today, yesterday, -7d, -12h)");
                return std::nullopt;
            }
            *span = *parsed;
        }
    }
    // An instant --to includes what started at it.
    return stretch{from.start, to.end == to.start ? to.end + 1 : to.end};
}

} // namespace qorlum::cli
