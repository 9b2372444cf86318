// channel.json: a published index reads back as it was written, and every hostile or damaged
// index is refused with the field at fault, never read past or taken in part.
#include "fleet/channel_index.h"

#include "fleet/case_name.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

namespace qorlum::fleet {
namespace {

// Sixty-four lower-case hex digits, the form that the short, upper-case and non-hex hash cases
// each break. It has to stay above `kHostile`: both are filled at start-up in the order they are
// defined, and with_field() reads it while the table is being built.
const std::string sha(64, 'a');

// An index with its optional report address set. Format, rollout and halt are left at their
// defaults, so a test that depends on one of them sets it itself. It expires 2592000 seconds, 30
// days, after it goes live.
channel_index sample() {
    channel_index i;
    i.sequence = 12;
    i.pack = "pack-" + sha + ".qor";
    i.size = 4096;
    i.sha256 = sha;
    i.go_live = 1800000000;
    i.published = 1790000000;
    i.report_url = "https://reports.example/shops/";
    i.channel = "harbour-st";
    i.expires = 1802592000;
    return i;
}

TEST(ChannelIndex, ReadsBackWhatIsWritten) {
    for (bool with_report : {true, false}) {
        channel_index i = sample();
        if (!with_report) {
            // An absent address is a state of its own, not an empty string, and has to read back
            // as absent for the whole-index comparison to hold.
            i.report_url.reset();
        }
        auto back = parse_index(index_text(i));
        // The result holds either an index or an error, and std::get throws on the one not held,
        // so this has to stop the test first. The text after << is evaluated only on failure, when
        // the error is there to read.
        ASSERT_FALSE(error_of(back)) << std::get<fleet_error>(back).what;
        EXPECT_EQ(std::get<channel_index>(back), i);
    }
}

// An index of an older publisher is still read: it names no channel and never expires.
TEST(ChannelIndex, FormatOneIsReadWithoutChannelOrExpiry) {
    // Spelled out by hand, so the old layout stays fixed whatever index_text() writes. Its go_live
    // of 0 is the lowest value taken; the table below has -1 refused.
    const std::string old = "{\"format\": 1, \"sequence\": 3, \"pack\": \"p.qor\", \"size\": 10, "
                            "\"sha256\": \"" +
                            sha + "\", \"go_live\": 0, \"published\": 5}";
    auto back = parse_index(old);
    ASSERT_FALSE(error_of(back)) << std::get<fleet_error>(back).what;
    EXPECT_EQ(std::get<channel_index>(back).format, 1);
    EXPECT_EQ(std::get<channel_index>(back).channel, "");
    EXPECT_EQ(std::get<channel_index>(back).expires, 0);
    EXPECT_EQ(std::get<channel_index>(back).sequence, 3u);
}

// The shops a rollout draws: about its share of them, each widening keeping those before,
// a halted one none. The ids are made here, as a shop's are: 32 hex digits.
TEST(ChannelIndex, RolloutDrawsItsShareAndWideningKeepsIt) {
    channel_index i = sample();
    std::vector<std::string> ids;
    for (int n = 0; n < 2000; ++n) {
        // 32 digits and the terminating nul.
        char id[33];
        // The product is unsigned and wraps at 2^32, and as the multiplier is odd no two shops
        // share their first eight digits. Shop 1 gets 9e3779b1 00000001 00000007 0000abcd, without
        // the spaces. The ids are the same on every run, so the counts below are too.
        std::snprintf(id, sizeof id, "%08x%08x%08x%08x", n * 2654435761u, n, 7u * n, 0xabcdu);
        ids.emplace_back(id);
    }
    // Who was in at the previous share. It starts all false, so the first share has nobody to
    // lose.
    std::vector<bool> before(ids.size(), false);
    // The shares must rise: the check inside compares each one with the share before it, and a
    // smaller share would rightly drop shops.
    for (const int share : {1, 10, 50, 100}) {
        i.rollout = share;
        std::size_t in = 0;
        for (std::size_t n = 0; n < ids.size(); ++n) {
            const bool takes = in_rollout(i, ids[n]);
            // Fails only for a shop that was in at the smaller share and is out now; joining later
            // is fine.
            EXPECT_TRUE(takes || !before[n]) << ids[n] << " left the rollout at " << share;
            before[n] = takes;
            in += takes ? 1 : 0;
        }
        // Binomial: 2000 shops at share p within five standard deviations of 2000 p.
        const double want = 20.0 * share;
        // At 10% the count wanted is 200 and the spread 5 * sqrt(180) + 1, about 68, so 132 to 268
        // shops pass. At 100% the root is 0 and only the added 1 is left as tolerance.
        const double spread = 5 * std::sqrt(2000 * share / 100.0 * (1 - share / 100.0)) + 1;
        EXPECT_NEAR(static_cast<double>(in), want, spread) << share << "%";
    }
    // The loop left the rollout at 100, so only the halt can keep this shop out.
    i.halted = true;
    EXPECT_FALSE(in_rollout(i, ids[0]));
    i.halted = false;
    i.rollout = 30;
    auto back = parse_index(index_text(i));
    ASSERT_FALSE(error_of(back));
    EXPECT_EQ(std::get<channel_index>(back).rollout, 30);
}

// A valid index with one field replaced (or added, or removed when `value` is empty).
std::string with_field(const std::string& field, const std::string& value) {
    // The closing brace is left off until the return, so that a field can be added at the end.
    std::string text = "{\"format\": 1, \"sequence\": 3, \"pack\": \"p.qor\", \"size\": 10, "
                       "\"sha256\": \"" +
                       sha + "\", \"go_live\": 0, \"published\": 5";
    const auto at = text.find("\"" + field + "\":");
    if (at != std::string::npos) {
        // A field ends where the next one's opening quote begins; the + 2 steps over the comma and
        // space but keeps that quote. Replacing "size" erases `"size": 10, ` and the new value
        // goes to the end of the object. This relies on no value in the base text holding a comma,
        // a space and a quote in a row.
        auto end = text.find(", \"", at);
        end = end == std::string::npos ? text.size() : end + 2;
        text.erase(at, end - at);
        // Erasing the last field, "published", leaves the separator before it dangling.
        if (text.ends_with(", ")) {
            text.resize(text.size() - 2);
        }
    }
    if (!value.empty()) {
        // The value is pasted in as raw JSON: a string brings its own quotes, and a value may
        // carry further fields after it, which is how the format 2 cases add "expires" and
        // "channel".
        text += ", \"" + field + "\": " + value;
    }
    return text + "}";
}

// The name becomes part of the test's name, so it must still be unique once its punctuation and
// spaces are turned into '_'.
struct hostile_case {
    const char* name;
    std::string text;
    const char* reason; // a part of the refusal
};

// A case should break one rule only, or another check may refuse it first with a different reason.
// The rollout cases therefore bring a valid "expires" and "channel" along with format 2. The
// numeric limits are passed by exactly one: 9007199254740993 is 2^53 + 1 and 1099511627777 is 2^40
// + 1. Where the reason is just a quoted field name, the rest of the message may be reworded
// freely.
const hostile_case kHostile[] = {
    {"empty", "", "not a JSON object"},
    {"array", "[1, 2]", "not a JSON object"},
    {"truncated", with_field("size", "10").substr(0, 40), "not a JSON object"},
    {"nested", "{\"format\": {\"a\": [1]}}", "not a flat object"},
    {"deep nesting", std::string(5000, '[') + std::string(5000, ']'), "not a flat object"},
    {"too large", "{\"pad\": \"" + std::string(20000, 'x') + "\"}", "larger than an index"},
    {"unknown field", with_field("script", "\"rm -rf /\""), "\"script\" is no field"},
    {"newer format", with_field("format", "3"), "format 3, newer"},
    {"rollout over 100",
     with_field("format", "2 , \"expires\": 9, \"channel\": \"a\", \"rollout\": 101"),
     "\"rollout\" must be a whole percentage"},
    {"rollout of nothing",
     with_field("format", "2 , \"expires\": 9, \"channel\": \"a\", \"rollout\": 0"),
     "\"rollout\" must be a whole percentage"},
    {"next key not a key",
     with_field("format", "2 , \"expires\": 9, \"channel\": \"a\", \"next_key\": \"RWQx\""),
     "\"next_key\" must be a minisign public key"},
    {"halted as text",
     with_field("format", "2 , \"expires\": 9, \"channel\": \"a\", \"halted\": \"yes\""),
     "\"halted\" must be true or false"},
    {"channel in format 1", with_field("channel", "\"a\""), "\"channel\" is no field"},
    {"format 2 without channel", with_field("format", "2 , \"expires\": 9"),
     "\"channel\" must be a name"},
    {"format 2 without expiry", with_field("format", "2 , \"channel\": \"a\""),
     "\"expires\" must be a time"},
    {"channel with a slash", with_field("format", "2 , \"expires\": 9, \"channel\": \"a/b\""),
     "\"channel\" must be a name"},
    {"channel of 65 characters",
     with_field("format", "2 , \"expires\": 9, \"channel\": \"" + std::string(65, 'c') + "\""),
     "\"channel\" must be a name"},
    {"format as text", with_field("format", "\"1\""), "\"format\""},
    {"no sequence", with_field("sequence", ""), "\"sequence\" is missing"},
    {"zero sequence", with_field("sequence", "0"), "\"sequence\""},
    {"negative sequence", with_field("sequence", "-4"), "\"sequence\""},
    {"fractional sequence", with_field("sequence", "3.5"), "\"sequence\""},
    {"sequence beyond 2^53", with_field("sequence", "9007199254740993"), "\"sequence\""},
    {"zero size", with_field("size", "0"), "\"size\""},
    {"size beyond 2^40", with_field("size", "1099511627777"), "\"size\""},
    {"size as text", with_field("size", "\"10\""), "\"size\""},
    {"pack with a slash", with_field("pack", "\"../state/qorlum.dat\""), "\"pack\""},
    {"pack in a directory", with_field("pack", "\"sub/p.qor\""), "\"pack\""},
    {"pack with dots", with_field("pack", "\"p..qor\""), "\"pack\""},
    {"hidden pack", with_field("pack", "\".p.qor\""), "\"pack\""},
    {"pack as url", with_field("pack", "\"http://evil/p.qor\""), "\"pack\""},
    {"pack with a space", with_field("pack", "\"p q.qor\""), "\"pack\""},
    {"pack with a nul", with_field("pack", "\"p\\u0000.qor\""), "\"pack\""},
    {"empty pack", with_field("pack", "\"\""), "\"pack\""},
    {"long pack", with_field("pack", "\"" + std::string(200, 'p') + "\""), "\"pack\""},
    {"short hash", with_field("sha256", "\"abc\""), "\"sha256\""},
    {"upper-case hash", with_field("sha256", "\"" + std::string(64, 'A') + "\""), "\"sha256\""},
    {"non-hex hash", with_field("sha256", "\"" + std::string(64, 'g') + "\""), "\"sha256\""},
    {"negative go-live", with_field("go_live", "-1"), "\"go_live\""},
    {"far go-live", with_field("go_live", "99999999999999"), "\"go_live\""},
    {"published as text", with_field("published", "\"today\""), "\"published\""},
    {"report to a file", with_field("report_url", "\"file:///etc/passwd\""), "\"report_url\""},
    {"report with a header", with_field("report_url", "\"http://a/\\r\\nX: y\""), "\"report_url\""},
    {"report without host", with_field("report_url", "\"http:///x\""), "\"report_url\""},
    {"report as number", with_field("report_url", "7"), "\"report_url\""},
};

class HostileIndex : public ::testing::TestWithParam<hostile_case> {};

TEST_P(HostileIndex, IsRefusedWithItsReason) {
    auto got = parse_index(GetParam().text);
    ASSERT_TRUE(error_of(got)) << GetParam().text;
    // Being refused is not enough: the reason shows that the intended check caught the text, not
    // an earlier one.
    EXPECT_NE(std::get<fleet_error>(got).what.find(GetParam().reason), std::string::npos)
        << std::get<fleet_error>(got).what;
}

// "sequence beyond 2^53" runs as sequence_beyond_2_53.
INSTANTIATE_TEST_SUITE_P(ChannelIndex, HostileIndex, ::testing::ValuesIn(kHostile),
                         test::case_name());

TEST(ChannelIndex, TheBaseOfTheHostileCasesIsValid) {
    // Each hostile case changes one thing of this index; it must itself be taken.
    auto got = parse_index(with_field("report_url", "\"http://127.0.0.1:8080/reports/\""));
    ASSERT_FALSE(error_of(got)) << std::get<fleet_error>(got).what;
    // The base has no "report_url", so with_field() only appended here, and the fields it did not
    // touch must come through unchanged.
    EXPECT_EQ(std::get<channel_index>(got).sequence, 3u);
    EXPECT_EQ(std::get<channel_index>(got).pack, "p.qor");
}

} // namespace
} // namespace qorlum::fleet
