/*
 * Puts readable texts beside the raw values that to_json gives for message, music and reminder
 * records, under separate "_text" keys. Message and music records share add_schedule for their
 * limits; its times and the reminder's due time go through time_text, in the process's local time
 * zone.
 */
#include "pack_readable.h"

#include "control/json_records.h"
#include "tool_libraries.h"

#include <array>
#include <cstdio>
#include <ctime>

namespace qorlum::tool {

namespace {

constexpr std::array<const char*, 7> day_names{"sun", "mon", "tue", "wed", "thu", "fri", "sat"};

std::string minute_text(std::int16_t m) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d", m / 60, m % 60);
    return buf;
}

void add_schedule(nlohmann::json& j, const schedule_block& s) {
    j["commence_text"] = time_text(s.commence);
    j["expiry_text"] = time_text(s.expiry);
    // 1440 is accepted so that a window can end at "24:00"; with either end out of range the key
    // is left out.
    if (s.from_minute >= 0 && s.from_minute <= 1440 && s.to_minute >= 0 && s.to_minute <= 1440) {
        j["window_text"] = minute_text(s.from_minute) + "-" + minute_text(s.to_minute);
    }
    nlohmann::json days = nlohmann::json::array();
    for (std::size_t i = 0; i < day_names.size(); ++i) {
        // Bit 0 is Sunday: a mask of 6 lists "mon" and "tue", and no bits give an empty array.
        if (s.weekdays & (1u << i)) {
            days.push_back(day_names[i]);
        }
    }
    j["weekdays_text"] = days;
    // Day numbers are month index * 31 + day - 1; those outside the year mean "no limit".
    auto day = [](std::int16_t d) -> nlohmann::json {
        // The last day accepted is 371, shown as "12-31"; 341 gives "12-01".
        if (d < 0 || d >= 12 * 31) {
            return "any";
        }
        char buf[16];
        std::snprintf(buf, sizeof buf, "%02d-%02d", d / 31 + 1, d % 31 + 1);
        return buf;
    };
    j["from_day_text"] = day(s.from_day);
    j["to_day_text"] = day(s.to_day);
}

} // namespace

std::string time_text(std::int32_t t) {
    // Both end values are markers, tested before conversion, so second 0 is never shown as a date.
    if (t == 0) {
        return "IMMEDIATE";
    }
    if (t == 0x7FFFFFFF) {
        return "NEVER";
    }
    const std::time_t tt = t;
    std::tm tm{};
    if (!localtime_r(&tt, &tm)) {
        return std::to_string(t);
    }
    char buf[48];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S (%a)", &tm);
    return buf;
}

nlohmann::json readable(const mes_blk& r) {
    nlohmann::json j = to_json(r);
    add_schedule(j, r);
    return j;
}

nlohmann::json readable(const mus_blk& r) {
    nlohmann::json j = to_json(r);
    add_schedule(j, r);
    return j;
}

nlohmann::json readable(const reminder_block& b) {
    nlohmann::json j = to_json(b);
    j["reminder_due_text"] = time_text(b.reminder_due);
    char buf[48];
    // The floating divisor keeps part days: 604800 gives "7.0 days", 43200 "0.5 days".
    std::snprintf(buf, sizeof buf, "%.1f days", b.reminder_interval / 86400.0);
    j["reminder_interval_text"] = buf;
    return j;
}

} // namespace qorlum::tool
