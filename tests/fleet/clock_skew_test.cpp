// The shop's clock against the server's Date: the offset measured, the line shown past five
// minutes, and go-live judged on the server's time. Epoch values from `date -u -d ... +%s`.
#include "fleet/utc_text.h"

#include <gtest/gtest.h>

namespace qorlum::fleet {
namespace {

struct skew_case {
    const char* what;
    const char* date;      // the server's Date header
    std::int64_t shop_now; // the shop's clock when the answer came
    std::int64_t go_live;  // a waiting pack's go-live time
    std::int64_t offset;   // server minus shop
    const char* said;      // a part of the skew line, or "" when none is shown
    bool live;             // the pack goes live now, by the server's time
};

// The shop's clock reads 2027-01-05 06:00:00 UTC (1799128800) in every case.
constexpr skew_case kCases[] = {
    {"server 10 min ahead: live although the shop's clock is short of go-live",
     "Tue, 05 Jan 2027 06:10:00 GMT", 1799128800, 1799129100, 600, "10 min behind", true},
    {"server 10 min behind: not live although the shop's clock has passed go-live",
     "Tue, 05 Jan 2027 05:50:00 GMT", 1799128800, 1799128500, -600, "10 min ahead of", false},
    {"one minute apart: nothing shown, still judged on the server's time",
     "Tue, 05 Jan 2027 06:01:00 GMT", 1799128800, 1799128830, 60, "", true},
    {"two seconds: the measure's own error, judged on the shop's clock",
     "Tue, 05 Jan 2027 06:00:02 GMT", 1799128800, 1799128801, 2, "", false},
    {"exactly five minutes: within the limit", "Tue, 05 Jan 2027 05:55:00 GMT", 1799128800,
     1799128800, -300, "", false},
};

class ClockSkew : public testing::TestWithParam<skew_case> {};

TEST_P(ClockSkew, MeasuredShownAndJudged) {
    const skew_case& c = GetParam();
    const auto server = parse_http_date(c.date);
    ASSERT_TRUE(server.has_value());
    const std::int64_t offset = *server - c.shop_now;
    EXPECT_EQ(offset, c.offset);
    const std::string line = clock_skew_line(offset);
    if (*c.said == '\0') {
        EXPECT_EQ(line, "");
    } else {
        EXPECT_NE(line.find(c.said), std::string::npos) << line;
    }
    EXPECT_EQ(server_time(c.shop_now, offset) >= c.go_live, c.live);
}

INSTANTIATE_TEST_SUITE_P(Cases, ClockSkew, testing::ValuesIn(kCases));

TEST(HttpDate, OnlyTheCurrentFormIsRead) {
    EXPECT_EQ(parse_http_date("Thu, 29 Feb 2024 23:59:59 GMT"), 1709251199);
    EXPECT_EQ(parse_http_date("Sun, 06 Nov 1994 08:49:37 GMT"), 784111777);
    for (const char* bad : {"", "Tue, 05 Jan 2027 06:10:00 UTC", "Tuesday, 05-Jan-27 06:10:00 GMT",
                            "Tue Jan  5 06:10:00 2027", "Wed, 31 Feb 2027 06:10:00 GMT",
                            "Tue, 05 Jxn 2027 06:10:00 GMT", "Tue, 05 Jan 2027 25:10:00 GMT"}) {
        EXPECT_EQ(parse_http_date(bad), std::nullopt) << bad;
    }
}

} // namespace
} // namespace qorlum::fleet
