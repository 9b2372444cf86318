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

// Builds a subscription with every field the tests compare set to something other than empty or
// zero. Each call draws a new key pair and player id, so a test must keep one sample and compare
// against that, not call again. The setup check is an EXPECT because an ASSERT cannot be used in a
// function that returns a value.
subscription sample() {
    EXPECT_TRUE(fleet_init());
    subscription s;
    s.url = "https://studio.example/channels/shop-a/";
    s.public_key = public_key_line(generate_key_pair().pub);
    s.every = 900;
    s.ca = "/etc/qorlum/studio-ca.pem";
    s.player_id = new_player_id();
    s.applied_sequence = 41;
    // The quotes are part of the ETag, so the round trip also covers escaping in the file.
    s.index_etag = "\"65a-5f1\"";
    s.index_last_modified = "Fri, 25 Dec 2026 07:00:00 GMT";
    s.report_url = "https://studio.example/reports/";
    s.last_check = 1798182000;
    s.clock_offset = -612;
    s.last_result = "sequence 41 is live";
    s.failures = 2;
    s.refused_pack = std::string(64, 'e');
    return s;
}

TEST(Subscription, SavedAndLoadedAlike) {
    qorlum::test::temp_dir dir;
    const subscription s = sample();
    ASSERT_TRUE(save_subscription(dir.path(), s));
    // Loading has three outcomes: an error, an empty optional when there is no file, and a
    // subscription. An absent file is therefore not an error, as the second load shows after the
    // removal.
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
    // The last two texts swap a single member by cutting before its name and resuming at the next
    // one. They count on public_key being written right after url, and applied_sequence right
    // after player_id; a member written in between would be lost too, and the refusal could then
    // come from that loss instead of the bad address or id.
    for (const std::string& bad :
         {good.substr(0, good.size() / 2), std::string("[]"), std::string(),
          good.substr(0, good.find("\"url\"")) + "\"url\": \"file:///etc/\", " +
              good.substr(good.find("\"public_key\"")),
          good.substr(0, good.find("\"player_id\"")) + "\"player_id\": \"../../x\", " +
              good.substr(good.find("\"applied_sequence\""))}) {
        // The temporary stream is closed at the end of this statement, so the text is on disk
        // before the load. Opening it truncates the file, so nothing of the previous case remains.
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

// A bare number counts as seconds, and the accepted range runs from 10 s to 168h, which is 168 *
// 3600 = 604800 s. The rows on both sides of each limit fix it: 9s and 169h are refused. The last
// row has more digits than 64 bits can hold and must be refused, not wrapped into a value in
// range.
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

// Subscribing again over a shop that has applied sequence 41: what it keeps of its channel.
struct resubscribe_case {
    const char* name;
    bool other_url;
    bool other_key;
    bool reset;
    std::optional<std::uint64_t> applied; // nothing: refused
    // Whether the stored ETag is carried over. It describes one version at one address, so a moved
    // channel loses it even though its sequence stays.
    bool keeps_validators;
};

// The key, not the address, decides whether it is the same channel. A new address alone keeps
// sequence 41, a new key is refused unless reset is given, and a reset goes back to 0 even with
// the same address and key.
const resubscribe_case kResubscribes[] = {
    {"same_channel_again", false, false, false, 41, true},
    {"channel_moved_to_another_host", true, false, false, 41, false},
    {"another_key_is_refused", false, true, false, std::nullopt, false},
    {"another_key_at_another_host_is_refused", true, true, false, std::nullopt, false},
    {"another_key_with_reset_starts_afresh", true, true, true, 0, false},
    {"reset_of_the_same_channel_starts_afresh", false, false, true, 0, false},
};

class Resubscribe : public ::testing::TestWithParam<resubscribe_case> {};

TEST_P(Resubscribe, KeepsTheSequenceOfTheSameChannelWherever) {
    const resubscribe_case& c = GetParam();
    const subscription was = sample();
    subscription now;
    now.url = c.other_url ? "https://cdn.example/shop-a/" : was.url;
    now.public_key = c.other_key ? public_key_line(generate_key_pair().pub) : was.public_key;
    // A different id is offered on purpose, so the check below proves that the old one wins.
    now.player_id = new_player_id();
    auto got = resubscribe(was, now, c.reset);
    if (!c.applied) {
        ASSERT_TRUE(error_of(got));
        // The refusal has to name the applied sequence, so the user sees what a reset would give
        // up.
        EXPECT_NE(error_of(got)->what.find("sequence 41"), std::string::npos)
            << error_of(got)->what;
        return;
    }
    ASSERT_FALSE(error_of(got)) << error_of(got)->what;
    const subscription& s = std::get<subscription>(got);
    EXPECT_EQ(s.player_id, was.player_id); // the same shop, whatever it follows
    EXPECT_EQ(s.url, now.url);
    EXPECT_EQ(s.public_key, now.public_key);
    EXPECT_EQ(s.applied_sequence, *c.applied);
    EXPECT_EQ(s.index_etag, c.keeps_validators ? was.index_etag : "");
}

INSTANTIATE_TEST_SUITE_P(Subscription, Resubscribe, ::testing::ValuesIn(kResubscribes),
                         [](const auto& info) { return std::string(info.param.name); });

// The refusal of a new key guards an applied sequence. At 0 there is none to lose, so the key is
// taken without a reset.
TEST(Subscription, AnotherKeyIsTakenWhereNothingWasApplied) {
    subscription was = sample();
    was.applied_sequence = 0;
    subscription now = was;
    now.public_key = public_key_line(generate_key_pair().pub);
    auto got = resubscribe(was, now, false);
    ASSERT_FALSE(error_of(got));
    EXPECT_EQ(std::get<subscription>(got).public_key, now.public_key);
}

TEST(ShopReport, ReadsBackAndDamageIsRefused) {
    shop_report r{"0123abcd",          "Shop A", 7, "Winter programme", "", 1798182000, 900,
                  "Harbour St Bakery", {}};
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
    // Renaming the member leaves valid JSON that merely lacks its time, so the refusal comes from
    // the missing member and not from broken syntax. The 6 is the length of the name with its
    // quotes.
    no_time.replace(no_time.find("\"time\""), 6, "\"when\"");
    EXPECT_TRUE(error_of(parse_report(no_time)));
    std::string bad_day = report_text(r);
    // The replacement has the same ten characters as the date, so length alone cannot give it
    // away.
    bad_day.replace(bad_day.find("2026-12-23"), 10, "yesterday!");
    EXPECT_TRUE(error_of(parse_report(bad_day)));
    // A report of an older player, without counts, has none.
    std::string older = report_text(r);
    // Cuts everything from the plays member on and closes the object again. This depends on the
    // exact line break and indent that report_text writes, and on the counts coming last; if the
    // text is not found, the whole report stays and gains a second closing brace.
    older = older.substr(0, older.find(",\n  \"plays\"")) + "\n}\n";
    auto old_back = parse_report(older);
    ASSERT_FALSE(error_of(old_back)) << older;
    EXPECT_EQ(std::get<shop_report>(old_back).counts, report_counts{});
}

TEST(ShopReport, FleetViewFindsTheShopsBehindAndSilent) {
    qorlum::test::temp_dir dir;
    const std::int64_t now = 1798182000;
    // With an interval of 900 s, silence begins after 3 * 900 = 2700 s, so Shop C at 2701 s is
    // just past it.
    const shop_report reports[] = {
        {"aa", "Shop A", 7, "Winter", "", now - 100, 900, "", {}},  // fine
        {"bb", "Shop B", 6, "Autumn", "", now - 100, 900, "", {}},  // behind
        {"cc", "Shop C", 7, "Winter", "", now - 2701, 900, "", {}}, // silent: over 3 intervals
        {"dd", "Shop D", 7, "Winter", "a.b: 500", now - 10, 900, "", {}}, // failing
    };
    for (const auto& r : reports) {
        std::ofstream(dir.path() / (r.player_id + ".json")) << report_text(r);
    }
    std::ofstream(dir.path() / "ee.json") << "{broken";
    // A channel sequence of 0 means it is not known, so the highest reported one, 7, becomes the
    // measure and Shop B at 6 is behind. The damaged file is listed as unreadable and does not
    // count as a shop.
    fleet_view v = read_fleet(dir.path(), 0, now);
    ASSERT_EQ(v.shops.size(), 4u);
    EXPECT_EQ(v.newest, 7u);
    // The checks by position need the shops in the order of their ids, whatever order the
    // directory lists its files in.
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

// What a report claims is not believed, nor shown as ok, when it cannot be true or its judge
// (the signature's) says no; the believed shops are judged without it.
TEST(ShopReport, ImpossibleOrDistrustedReportsAreUntrusted) {
    qorlum::test::temp_dir dir;
    const std::int64_t now = 1798182000;
    struct untrusted_case {
        const char* file;
        shop_report report;
        // Part of the reason the line must show, or null for the one report that is believed.
        const char* why;
    };
    // Each distrusted row breaks one rule: a time 11 * 60 = 660 s ahead of now, a sequence above
    // the channel's 7, an id that differs from its file's name, and a refusal by the judge.
    const untrusted_case cases[] = {
        {"a1", {"a1", "Shop A", 7, "Winter", "", now - 60, 900, "Bakery", {}}, nullptr},
        {"b2", {"b2", "Shop B", 7, "Winter", "", now + 11 * 60, 900, "", {}}, "dated 11 min ahead"},
        {"c3",
         {"c3", "Shop C", 99999, "Winter", "", now, 900, "", {}},
         "99999 was never published"},
        {"d4", {"a1", "Shop A", 7, "Winter", "", now, 900, "", {}}, "another player id"},
        {"e5", {"e5", "Shop E", 7, "Winter", "", now, 900, "", {}}, "signed by another key"},
    };
    for (const auto& c : cases) {
        std::ofstream(dir.path() / (std::string(c.file) + ".json")) << report_text(c.report);
    }
    // The judge gets the file's name with its extension and answers with a reason to distrust the
    // report, or an empty string to accept it.
    const report_judge judge = [](const std::string& file, std::string_view, const shop_report&) {
        return file == "e5.json" ? std::string("signed by another key than this shop's")
                                 : std::string();
    };
    // Runs once with the channel's sequence known and once without. In the second run nothing
    // disproves 99999, so neither the newest sequence nor Shop A being ok can be checked.
    for (const std::uint64_t channel : {std::uint64_t{7}, std::uint64_t{0}}) {
        const fleet_view v = read_fleet(dir.path(), channel, now, judge);
        // Distrusted reports are still listed, so the studio sees them.
        ASSERT_EQ(v.shops.size(), std::size(cases));
        if (channel != 0) {
            EXPECT_EQ(v.newest, 7u); // a forged 99999 makes no real shop behind
        }
        EXPECT_TRUE(v.trouble());
        for (const auto& c : cases) {
            const auto line = std::find_if(v.shops.begin(), v.shops.end(), [&](const shop_line& l) {
                // The id alone is not enough, since the d4 file also claims a1; the time tells the
                // two apart.
                return l.report.player_id == c.report.player_id && l.report.time == c.report.time;
            });
            ASSERT_NE(line, v.shops.end()) << c.file;
            if (c.why == nullptr) {
                // The line opens with the report's own label, Bakery, in place of the name Shop A.
                EXPECT_EQ(line->text.find("Bakery (a1): sequence 7"), 0u) << line->text;
                if (channel != 0) {
                    EXPECT_NE(line->text.find("; ok"), std::string::npos) << line->text;
                }
                continue;
            }
            if (channel == 0 && std::string(c.why).find("never published") != std::string::npos) {
                continue; // without the channel, a high sequence is only the highest
            }
            EXPECT_NE(line->text.find("untrusted report"), std::string::npos) << line->text;
            EXPECT_NE(line->text.find(c.why), std::string::npos) << line->text;
            // Looks for ok anywhere in the line, so the names and reasons of distrusted rows must
            // not contain those letters.
            EXPECT_EQ(line->text.find("ok"), std::string::npos) << line->text;
        }
    }
}

} // namespace
} // namespace qorlum::fleet
