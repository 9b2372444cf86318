/*
 * Makes a shop's report out of its subscription and pack texts, and sends it. report_for only
 * fills in the report and leaves the subscription as it was; put_report signs the finished report
 * and puts it, and its return value is the one place a failure shows.
 */
#include "fleet/report_put.h"

#include "fleet/report_signature.h"
#include "fleet/utc_text.h"
#include "library/latin1_text.h"

namespace qorlum::fleet {

shop_report report_for(const subscription& sub, const pack_info_block& info,
                       const std::filesystem::path& dir, std::int64_t now, report_counts counts) {
    shop_report r;
    r.counts = std::move(counts);
    r.player_id = sub.player_id;
    r.name = sub.name;
    r.installation = latin1_to_utf8(text_of(info.user));
    // The path is made absolute first so that a relative one still ends in a real name:
    // "a/../north" gives "north". With ec a failure leaves the name empty instead of throwing.
    if (r.installation.empty()) {
        std::error_code ec;
        r.installation = std::filesystem::absolute(dir, ec).lexically_normal().filename().string();
    }
    r.playing = latin1_to_utf8(text_of(info.note));
    if (r.playing.empty()) {
        r.playing = latin1_to_utf8(text_of(info.messages_by));
    }
    r.applied_sequence = sub.applied_sequence;
    // A shop whose clock is far off says so: the studio sees it beside the shop's troubles.
    r.last_error = sub.last_error.empty() ? clock_skew_line(sub.clock_offset) : sub.last_error;
    r.time = now;
    r.every = sub.every;
    return r;
}

std::optional<fleet_error> put_report(http_session& http, const subscription& sub,
                                      const shop_report& report, const std::filesystem::path& dir) {
    if (!sub.report_url) {
        return std::nullopt;
    }
    std::string url = *sub.report_url;
    if (!url.ends_with('/')) {
        url += '/';
    }
    url += sub.player_id + ".json";
    // The key is read again for each put, and an installation without a usable key still reports,
    // unsigned.
    const auto sent = http.put(url, signed_report_text(report, read_report_key(dir)));
    if (const auto* e = error_of(sent)) {
        return fleet_error{e->code, "the report: " + e->what};
    }
    // The request got an answer, so the variant holds a status here. 201 and 204 count as sent;
    // 304 and 404 are failures.
    if (const long status = std::get<long>(sent); status < 200 || status > 299) {
        return fleet_error{error_code::transfer_failed, "the report: " + url +
                                                            ": the server answered " +
                                                            std::to_string(status)};
    }
    return std::nullopt;
}

} // namespace qorlum::fleet
