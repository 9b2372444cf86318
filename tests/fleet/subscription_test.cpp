// The subscription file and the shop's report: written, read back alike, and damaged ones
// refused; the interval and the channel address as the user may give them.
#include "fleet/minisign.h"
#include "fleet/shop_report.h"
#include "fleet/subscription.h"

#include "temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace qorlum::fleet {
namespace {

subscription sample() {
    EXPECT_TRUE(fleet_init());
    subscription s;
    s.url = "https://studio.example/channels/shop-a/";
    s.public_key = public_key_line(generate_key_pair().pub);
    s.every = 900;
    s.ca = "/etc/qorlum/studio-ca.pem";
    s.player_id = new_player_id();
    s.applied_sequence = 41;
    s.index_etag = "\"65a-5f1\"";
    s.index_last_modified = "Fri, 25 Dec 2026 07:00:00 GMT";
    s.report_url = "https://studio.example/reports/";
    s.last_check = 1798182000;
    s.last_result = "sequence 41 is live";
    s.failures = 2;
    s.refused_pack = std::string(64, 'e');
    return s;
}

TEST(Subscription, SavedAndLoadedAlike) {
    qorlum::test::temp_dir dir;
    const subscription s = sample();
    ASSERT_TRUE(save_subscription(dir.path(), s));
    auto back = load_subscription(dir.path());
    ASSERT_FALSE(error_of(back));
    ASSERT_TRUE(std::get<std::optional<subscription>>(back).has_value());
    EXPECT_EQ(*std::get<std::optional<subscription>>(back), s);
    // Nothing but the file itself is left in the directory.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              1);
    ASSERT_TRUE(remove_subscription(dir.path()));
    back = load_subscription(dir.path());
    ASSERT_FALSE(error_of(back));
    EXPECT_FALSE(std::get<std::optional<subscription>>(back).has_value());
}

TEST(Subscription, DamagedFileIsRefusedNotTakenInPart) {
    qorlum::test::temp_dir dir;
    const std::string good = subscription_text(sample());
    for (const std::string& bad :
         {good.substr(0, good.size() / 2), std::string("[]"), std::string(),
          good.substr(0, good.find("\"url\"")) + "\"url\": \"file:///etc/\", " +
              good.substr(good.find("\"public_key\"")),
          good.substr(0, good.find("\"player_id\"")) + "\"player_id\": \"../../x\", " +
              good.substr(good.find("\"applied_sequence\""))}) {
        std::ofstream(dir.path() / subscription_name) << bad;
        auto got = load_subscription(dir.path());
        EXPECT_TRUE(error_of(got)) << bad;
    }
}

TEST(Subscription, PlayerIdsAreRandomHex) {
    ASSERT_TRUE(fleet_init());
    const std::string a = new_player_id();
    EXPECT_EQ(a.size(), 32u);
    EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(a, new_player_id());
}

struct interval_case {
    const char* text;
    std::optional<std::int64_t> seconds;
};

const interval_case kIntervals[] = {
    {"15m", 900},
    {"900", 900},
    {"900s", 900},
    {"1h", 3600},
    {"10s", 10},
    {"9s", std::nullopt},
    {"0", std::nullopt},
    {"-5m", std::nullopt},
    {"m", std::nullopt},
    {"", std::nullopt},
    {"168h", 604800},
    {"169h", std::nullopt},
    {"1.5h", std::nullopt},
    {"15 m", std::nullopt},
    {"99999999999999999999h", std::nullopt},
};

class Interval : public ::testing::TestWithParam<interval_case> {};

TEST_P(Interval, ParsesOrRefuses) {
    EXPECT_EQ(parse_interval(GetParam().text), GetParam().seconds);
}

INSTANTIATE_TEST_SUITE_P(Subscription, Interval, ::testing::ValuesIn(kIntervals));

TEST(Subscription, ChannelAddressIsTheDirectoryOfItsIndex) {
    EXPECT_EQ(channel_base("http://127.0.0.1:8080/c"), "http://127.0.0.1:8080/c/");
    EXPECT_EQ(channel_base("http://127.0.0.1:8080/c/"), "http://127.0.0.1:8080/c/");
    EXPECT_EQ(channel_base("https://h/c/channel.json"), "https://h/c/");
    EXPECT_EQ(channel_base("ftp://h/c/"), std::nullopt);
    EXPECT_EQ(channel_base("/srv/channel"), std::nullopt);
    EXPECT_EQ(channel_base("http://h/a b/"), std::nullopt);
}

TEST(ShopReport, ReadsBackAndDamageIsRefused) {
    shop_report r{"0123abcd", "Shop A", 7, "Winter programme", "", 1798182000, 900, {}};
    // What played on two days, and a silence on one of them.
    r.counts.plays = {{"2026-12-23", 11, "Opening hours", 40, 39, 480.5},
                      {"2026-12-24", 11, "Opening hours", 12, 12, 144}};
    r.counts.silence = {{"2026-12-24", 75}};
    auto back = parse_report(report_text(r));
    ASSERT_FALSE(error_of(back));
    EXPECT_EQ(std::get<shop_report>(back), r);
    EXPECT_TRUE(error_of(parse_report("{\"player_id\": \"x/../y\"}")));
    EXPECT_TRUE(error_of(parse_report(std::string(20000, ' '))));
    std::string no_time = report_text(r);
    no_time.replace(no_time.find("\"time\""), 6, "\"when\"");
    EXPECT_TRUE(error_of(parse_report(no_time)));
    std::string bad_day = report_text(r);
    bad_day.replace(bad_day.find("2026-12-23"), 10, "yesterday!");
    EXPECT_TRUE(error_of(parse_report(bad_day)));
    // A report of an older player, without counts, has none.
    std::string older = report_text(r);
    older = older.substr(0, older.find(",\n  \"plays\"")) + "\n}\n";
    auto old_back = parse_report(older);
    ASSERT_FALSE(error_of(old_back)) << older;
    EXPECT_EQ(std::get<shop_report>(old_back).counts, report_counts{});
}

TEST(ShopReport, FleetViewFindsTheShopsBehindAndSilent) {
    qorlum::test::temp_dir dir;
    const std::int64_t now = 1798182000;
    const shop_report reports[] = {
        {"aa", "Shop A", 7, "Winter", "", now - 100, 900, {}},        // fine
        {"bb", "Shop B", 6, "Autumn", "", now - 100, 900, {}},        // behind
        {"cc", "Shop C", 7, "Winter", "", now - 2701, 900, {}},       // silent: over 3 intervals
        {"dd", "Shop D", 7, "Winter", "a.b: 500", now - 10, 900, {}}, // failing
    };
    for (const auto& r : reports) {
        std::ofstream(dir.path() / (r.player_id + ".json")) << report_text(r);
    }
    std::ofstream(dir.path() / "ee.json") << "{broken";
    fleet_view v = read_fleet(dir.path(), 0, now);
    ASSERT_EQ(v.shops.size(), 4u);
    EXPECT_EQ(v.newest, 7u);
    EXPECT_FALSE(v.shops[0].behind || v.shops[0].silent);
    EXPECT_NE(v.shops[0].text.find("; ok"), std::string::npos) << v.shops[0].text;
    EXPECT_TRUE(v.shops[1].behind);
    EXPECT_FALSE(v.shops[1].silent);
    EXPECT_TRUE(v.shops[2].silent);
    EXPECT_NE(v.shops[3].text.find("a.b: 500"), std::string::npos);
    ASSERT_EQ(v.unreadable.size(), 1u);
    EXPECT_TRUE(v.trouble());

    // Judged by the channel's own sequence, every shop is behind.
    v = read_fleet(dir.path(), 8, now);
    for (const auto& s : v.shops) {
        EXPECT_TRUE(s.behind) << s.text;
    }
}

} // namespace
} // namespace qorlum::fleet
