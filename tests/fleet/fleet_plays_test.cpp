// The studio's sum of what played: the counts of the shops' reports added up per shop and
// message over a stretch of days, each shop's silence beside them, an older report without
// counts a shop with none, a damaged report named. The sums are worked out by hand below.
#include "temp_dir.h"

#include "fleet/month_report.h"
#include "fleet/shop_report.h"

#include <gtest/gtest.h>

#include <fstream>

namespace qorlum::fleet {

namespace {

struct stretch_case {
    const char* name;
    const char* first;
    const char* last;
    // Shop A's "Opening hours" and "Offers", shop B's "Opening hours": plays, whole, seconds.
    std::vector<std::tuple<std::string, std::string, std::uint64_t, std::uint64_t, double>> rows;
    std::int64_t a_silent;
};

const stretch_case kCases[] = {
    {"all_days",
     "0000-00-00",
     "9999-12-31",
     {{"Shop A", "Offers", 5, 5, 100},
      {"Shop A", "Opening hours", 30, 28, 600},
      {"Shop B", "Opening hours", 7, 7, 140}},
     95},
    {"one_day",
     "2027-01-04",
     "2027-01-04",
     {{"Shop A", "Opening hours", 20, 19, 400}, {"Shop B", "Opening hours", 7, 7, 140}},
     20},
    {"no_day", "2027-02-01", "2027-02-28", {}, 0},
};

class fleet_plays_sum : public testing::TestWithParam<stretch_case> {};

TEST_P(fleet_plays_sum, adds_up_the_days_of_the_stretch_per_shop_and_message) {
    const stretch_case& c = GetParam();
    test::temp_dir dir;
    shop_report a{"aa", "Shop A", 3, "Winter", "", 1799200000, 900, "", {}};
    a.counts.plays = {{"2027-01-03", 11, "Opening hours", 10, 9, 200},
                      {"2027-01-03", 12, "Offers", 5, 5, 100},
                      {"2027-01-04", 11, "Opening hours", 20, 19, 400}};
    a.counts.silence = {{"2027-01-03", 75}, {"2027-01-04", 20}};
    shop_report b{"bb", "Shop B", 3, "Winter", "", 1799200000, 900, "", {}};
    b.counts.plays = {{"2027-01-04", 11, "Opening hours", 7, 7, 140}};
    shop_report older{"cc", "Shop C", 3, "Winter", "", 1799200000, 900, "", {}};
    for (const shop_report* r : {&a, &b, &older}) {
        std::ofstream(dir.path() / (r->player_id + ".json")) << report_text(*r);
    }
    std::ofstream(dir.path() / "dd.json") << "{\"player_id\": 1";

    const fleet_plays sums = read_fleet_plays(dir.path(), c.first, c.last, 1799200000);
    ASSERT_EQ(sums.rows.size(), c.rows.size()) << c.name;
    for (std::size_t i = 0; i < c.rows.size(); ++i) {
        const auto& [shop, message, plays, whole, seconds] = c.rows[i];
        EXPECT_EQ(sums.rows[i].shop, shop) << c.name << " row " << i;
        EXPECT_EQ(sums.rows[i].name, message) << c.name << " row " << i;
        EXPECT_EQ(sums.rows[i].plays, plays) << c.name << " row " << i;
        EXPECT_EQ(sums.rows[i].whole, whole) << c.name << " row " << i;
        EXPECT_DOUBLE_EQ(sums.rows[i].heard_seconds, seconds) << c.name << " row " << i;
    }
    ASSERT_EQ(sums.silence.size(), 3u); // every shop that reported, also without counts
    EXPECT_EQ(sums.silence[0].shop, "Shop A");
    EXPECT_EQ(sums.silence[0].seconds, c.a_silent) << c.name;
    EXPECT_EQ(sums.silence[2].shop, "Shop C");
    EXPECT_EQ(sums.silence[2].seconds, 0);
    ASSERT_EQ(sums.unreadable.size(), 1u);
    EXPECT_EQ(sums.unreadable[0].substr(0, 7), "dd.json");
}

INSTANTIATE_TEST_SUITE_P(stretches, fleet_plays_sum, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

} // namespace qorlum::fleet
