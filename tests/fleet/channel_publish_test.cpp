// Publishing: each publish is the next sequence, signed so the subscribed key verifies it; the
// pack is kept by its hash with the two different ones before it, older ones removed; a pack the
// import would refuse, or a damaged index, leaves the channel as it was.
#include "fleet/channel_history.h"
#include "fleet/channel_publish.h"
#include "fleet/file_digest.h"
#include "fleet/minisign_run_support.h"

#include "library/state_blocks.h"
#include "pack/pack_writer.h"

#include "temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

namespace qorlum::fleet {
namespace {

namespace fs = std::filesystem;

// A sorted set, so comparisons do not depend on the order in which the directory is read. It holds
// names only; a file changed in place goes unnoticed.
std::set<std::string> names_in(const fs::path& dir) {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) {
        out.insert(e.path().filename().string());
    }
    return out;
}

// Each test gets its own temporary directory, an empty channel in it, three packs and a new key
// pair, so sequences start afresh and no test sees another's files.
class Publish : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fleet_init());
        channel = tmp.path() / "channel";
        fs::create_directory(channel);
        // The demo pack, and two small packs told apart by their notes.
        packs[0] = tmp.path() / "p0.qor";
        fs::copy_file(QORLUM_DEMO_PACK, packs[0]);
        for (int i = 1; i < 3; ++i) {
            descriptor d;
            d.messages.emplace();
            // The differing note gives each pack different bytes, hence a different SHA-256 and a
            // different file name in the channel.
            set_text(d.messages->pack_info.note, "Programme " + std::to_string(i));
            packs[i] = tmp.path() / ("p" + std::to_string(i) + ".qor");
            const auto bytes = *build_pack(d, {});
            test::write_text(packs[i], std::string(bytes.begin(), bytes.end()));
        }
    }

    // Leaves the sequence unset, so publish_channel() picks the next one itself. The clock is a
    // fixed number, which keeps the result independent of the day the test runs.
    result<channel_index> publish(const fs::path& pack, std::int64_t go_live = 0) {
        publish_request req;
        req.channel_dir = channel;
        req.pack = pack;
        req.go_live = go_live;
        req.now = 1798182000;
        req.report_url = "http://127.0.0.1:1/reports/";
        return publish_channel(req, keys.secret);
    }

    // Checks the files on disk against the index publish_channel() returned: the signature over
    // the exact bytes of the index, then the parsed fields, then the hash and size of the pack it
    // names. A failed ASSERT here ends this helper only; the calling test goes on.
    void expect_signed(const channel_index& want) {
        const std::string text = test::read_text(channel / index_name);
        auto trusted = verify_message(
            keys.pub, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()},
            test::read_text(channel / signature_name));
        ASSERT_FALSE(error_of(trusted)) << std::get<fleet_error>(trusted).what;
        auto parsed = parse_index(text);
        ASSERT_FALSE(error_of(parsed));
        EXPECT_EQ(std::get<channel_index>(parsed), want);
        const auto digest = digest_file(channel / want.pack);
        ASSERT_TRUE(digest);
        EXPECT_EQ(digest->sha256, want.sha256);
        EXPECT_EQ(digest->size, want.size);
    }

    qorlum::test::temp_dir tmp;
    fs::path channel;
    fs::path packs[3];
    key_pair keys = generate_key_pair();
};

TEST_F(Publish, SequencesGrowAndThePreviousPackStays) {
    auto first = publish(packs[0], 1800000000);
    ASSERT_FALSE(error_of(first)) << std::get<fleet_error>(first).what;
    const channel_index i1 = std::get<channel_index>(first);
    EXPECT_EQ(i1.sequence, 1u);
    EXPECT_EQ(i1.go_live, 1800000000);
    EXPECT_EQ(i1.pack, "pack-" + i1.sha256 + ".qor");
    expect_signed(i1);

    // The same pack again is a new sequence of the same file.
    auto again = publish(packs[0]);
    ASSERT_FALSE(error_of(again));
    EXPECT_EQ(std::get<channel_index>(again).sequence, 2u);
    EXPECT_EQ(std::get<channel_index>(again).pack, i1.pack);

    auto second = publish(packs[1]);
    ASSERT_FALSE(error_of(second)) << std::get<fleet_error>(second).what;
    const channel_index i2 = std::get<channel_index>(second);
    EXPECT_EQ(i2.sequence, 3u);
    EXPECT_NE(i2.pack, i1.pack);
    expect_signed(i2);
    EXPECT_TRUE(fs::exists(channel / i1.pack)); // a shop that read the previous index finds it

    auto third = publish(packs[2]);
    ASSERT_FALSE(error_of(third));
    const channel_index i3 = std::get<channel_index>(third);
    expect_signed(i3);
    // The last three different packs stay, beside the history of what was published.
    EXPECT_EQ(names_in(channel),
              (std::set<std::string>{index_name, signature_name, "history.jsonl", i1.pack, i2.pack,
                                     i3.pack, ".publish.lock"}));
}

// Fills the request itself because publish() offers no way to set a sequence. An empty channel may
// begin at 10; it need not begin at 1.
TEST_F(Publish, AGivenSequenceMustBeAboveTheChannels) {
    publish_request req;
    req.channel_dir = channel;
    req.pack = packs[1];
    req.sequence = 10;
    auto ten = publish_channel(req, keys.secret);
    ASSERT_FALSE(error_of(ten));
    EXPECT_EQ(std::get<channel_index>(ten).sequence, 10u);
    req.sequence = 10;
    auto same = publish_channel(req, keys.secret);
    ASSERT_TRUE(error_of(same));
    EXPECT_EQ(std::get<fleet_error>(same).what, "--sequence 10 is not above the channel's 10");
    req.sequence.reset();
    // 11 also shows that the refused attempt used up no number.
    auto next = publish_channel(req, keys.secret);
    ASSERT_FALSE(error_of(next));
    EXPECT_EQ(std::get<channel_index>(next).sequence, 11u);
}

TEST_F(Publish, RefusedPackOrDamagedIndexLeavesTheChannelAsItWas) {
    ASSERT_FALSE(error_of(publish(packs[0])));
    // One good publish comes first, so there is a channel state to preserve. Names and index text
    // are both kept, since an index rewritten in place would not alter the names.
    const auto before = names_in(channel);
    const std::string index_before = test::read_text(channel / index_name);

    // A pack cut short: the import would refuse it.
    const fs::path cut = tmp.path() / "cut.qor";
    fs::copy_file(packs[0], cut);
    // Half the file keeps the beginning of a real pack, so the refusal has to come from what is
    // missing further on.
    fs::resize_file(cut, fs::file_size(cut) / 2);
    auto refused = publish(cut);
    ASSERT_TRUE(error_of(refused));
    EXPECT_NE(std::get<fleet_error>(refused).what.find("would be refused by the import"),
              std::string::npos)
        << std::get<fleet_error>(refused).what;
    auto missing = publish(tmp.path() / "none.qor");
    ASSERT_TRUE(error_of(missing));
    EXPECT_EQ(names_in(channel), before);
    EXPECT_EQ(test::read_text(channel / index_name), index_before);

    // An index that does not parse is not built upon: its sequence is unknown.
    test::write_text(channel / index_name, "{\"format\": 1, \"sequence\": ");
    auto damaged = publish(packs[1]);
    ASSERT_TRUE(error_of(damaged));
    EXPECT_NE(std::get<fleet_error>(damaged).what.find("mend it, or remove it"), std::string::npos);
    // Only the names are compared, as the test itself has overwritten the index. They show that
    // the new pack was not left behind in the channel.
    EXPECT_EQ(names_in(channel), before);
}

// The index names its channel (the directory's name unless given) and expires 30 days after
// its go-live time; a refresh signs the same pack again as the next sequence, later to expire.
TEST_F(Publish, IndexIsBoundToItsChannelAndAnExpiryThatARefreshMovesOn) {
    auto first = publish(packs[1], 1798200000);
    ASSERT_FALSE(error_of(first)) << std::get<fleet_error>(first).what;
    const channel_index i1 = std::get<channel_index>(first);
    EXPECT_EQ(i1.channel, "channel");
    EXPECT_EQ(i1.expires, 1798200000 + 30 * 86400);

    publish_request req;
    req.channel_dir = channel;
    req.now = 1798182000 + 86400;
    req.valid = 7 * 86400;
    auto refreshed = refresh_channel(req, keys.secret);
    ASSERT_FALSE(error_of(refreshed)) << std::get<fleet_error>(refreshed).what;
    const channel_index i2 = std::get<channel_index>(refreshed);
    expect_signed(i2);
    EXPECT_EQ(i2.sequence, 2u);
    EXPECT_EQ(i2.sha256, i1.sha256);
    EXPECT_EQ(i2.go_live, i1.go_live);
    EXPECT_EQ(i2.channel, "channel");
    EXPECT_EQ(i2.expires, 1798182000 + 86400 + 7 * 86400); // the go-live time has passed

    // A channel's name never changes.
    req.pack = packs[2];
    req.channel = "another";
    auto renamed = publish_channel(req, keys.secret);
    ASSERT_TRUE(error_of(renamed));
    EXPECT_NE(std::get<fleet_error>(renamed).what.find("never changes"), std::string::npos);
}

// A staged rollout widens and halts the same sequence; a rollback publishes the pack before
// as the next one to all; history.jsonl has a line for each, and three packs stay.
TEST_F(Publish, RolloutHaltRollbackAndTheirHistory) {
    publish_request req;
    req.channel_dir = channel;
    req.now = 1798182000;
    req.pack = packs[0];
    const auto i1 = publish_channel(req, keys.secret);
    req.pack = packs[1];
    const auto i2 = publish_channel(req, keys.secret);
    req.pack = packs[2];
    req.rollout = 10;
    const auto i3 = publish_channel(req, keys.secret);
    ASSERT_FALSE(error_of(i1) || error_of(i2) || error_of(i3));
    EXPECT_EQ(std::get<channel_index>(i3).rollout, 10);

    req.rollout = 5;
    auto narrowed = widen_channel(req, keys.secret);
    ASSERT_TRUE(error_of(narrowed));
    EXPECT_NE(std::get<fleet_error>(narrowed).what.find("only widens"), std::string::npos);
    req.rollout = 50;
    auto widened = widen_channel(req, keys.secret);
    ASSERT_FALSE(error_of(widened)) << std::get<fleet_error>(widened).what;
    EXPECT_EQ(std::get<channel_index>(widened).sequence, 3u);
    expect_signed(std::get<channel_index>(widened));
    auto halted = halt_channel(req, keys.secret);
    ASSERT_FALSE(error_of(halted));
    EXPECT_TRUE(std::get<channel_index>(halted).halted);
    EXPECT_EQ(std::get<channel_index>(halted).sequence, 3u);

    auto back = rollback_channel(req, keys.secret);
    ASSERT_FALSE(error_of(back)) << std::get<fleet_error>(back).what;
    const channel_index& b = std::get<channel_index>(back);
    EXPECT_EQ(b.sequence, 4u);
    EXPECT_EQ(b.sha256, std::get<channel_index>(i2).sha256);
    EXPECT_EQ(b.rollout, 100);
    EXPECT_FALSE(b.halted);
    expect_signed(b);
    // The packs of sequences 1 to 3 are all kept: the last three different ones.
    for (const auto& i : {i1, i2, i3}) {
        EXPECT_TRUE(fs::exists(channel / std::get<channel_index>(i).pack));
    }
    const auto history = read_history(channel);
    std::vector<std::string> actions;
    for (const auto& e : history) {
        actions.push_back(e.action + " " + std::to_string(e.sequence));
        EXPECT_EQ(e.key_id, key_id_text(keys.pub.id));
    }
    EXPECT_EQ(actions, (std::vector<std::string>{"publish 1", "publish 2", "publish 3", "rollout 3",
                                                 "halt 3", "rollback 4"}));
}

// A rotation names the next key in an index the current key signs; after it, only the next
// key changes the channel, and a later index names no next key.
TEST_F(Publish, RotationHandsTheChannelToTheNextKey) {
    ASSERT_FALSE(error_of(publish(packs[1])));
    const key_pair next = generate_key_pair();
    publish_request req;
    req.channel_dir = channel;
    req.now = 1798182000;
    auto rotated = rotate_channel(req, keys.secret, public_key_line(next.pub));
    ASSERT_FALSE(error_of(rotated)) << std::get<fleet_error>(rotated).what;
    EXPECT_EQ(std::get<channel_index>(rotated).sequence, 2u);
    EXPECT_EQ(std::get<channel_index>(rotated).next_key, public_key_line(next.pub));
    expect_signed(std::get<channel_index>(rotated));

    req.pack = packs[2];
    auto old_key = publish_channel(req, keys.secret);
    ASSERT_TRUE(error_of(old_key));
    EXPECT_NE(std::get<fleet_error>(old_key).what.find("rotated to the key"), std::string::npos);
    auto next_key = publish_channel(req, next.secret);
    ASSERT_FALSE(error_of(next_key)) << std::get<fleet_error>(next_key).what;
    EXPECT_EQ(std::get<channel_index>(next_key).next_key, "");
}

TEST_F(Publish, RefreshNeedsAChannelWithItsPack) {
    publish_request req;
    req.channel_dir = channel;
    auto none = refresh_channel(req, keys.secret);
    ASSERT_TRUE(error_of(none));
    EXPECT_NE(std::get<fleet_error>(none).what.find("holds no channel.json"), std::string::npos);
    auto first = publish(packs[1]);
    ASSERT_FALSE(error_of(first));
    fs::remove(channel / std::get<channel_index>(first).pack);
    auto gone = refresh_channel(req, keys.secret);
    ASSERT_TRUE(error_of(gone));
    EXPECT_NE(std::get<fleet_error>(gone).what.find("is not the pack channel.json names"),
              std::string::npos);
}

} // namespace
} // namespace qorlum::fleet
