// The sound back ends' list as the tool links it: each request goes to the row a user would
// expect (the sound server natively when one answers, ALSA otherwise; a row asked for by name,
// also as "ROW:NAME"), and a name no row has is refused in words.
#include "platform/queue_host.h"
#include "sound_registry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

namespace qorlum {
namespace {

struct choice_case {
    const char* label;
    const char* backend; // asked for by name; "" for the list's choice
    const char* chosen;  // the row that takes it; "" for none; "server" for pulse when a
                         // sound server answers pactl, else alsa
};

// pactl's word on whether a sound server answers, beside the program's own probe.
bool server_answers() {
    return std::system("pactl info >/dev/null 2>&1") == 0;
}

const choice_case kChoices[] = {
    {"no_name_plays_natively_when_a_server_answers", "", "server"},
    {"the_server_by_its_name", "pulse", "pulse"},
    {"the_feed_by_its_name", "stdout", "stdout"},
    {"alsa_by_its_name", "alsa", "alsa"},
    {"an_unknown_name_is_none", "jack", ""},
};

class sound_choice : public testing::TestWithParam<choice_case> {};

TEST_P(sound_choice, goes_to_the_row_named_or_the_first_that_offers) {
    const choice_case& c = GetParam();
    sound_request r;
    r.backend = c.backend;
    const sound_backend* row = choose_sound_backend(r);
    if (*c.chosen == 0) {
        EXPECT_EQ(row, nullptr);
        queue_host h;
        const sound_opened opened = open_sound(h, r);
        EXPECT_EQ(opened.devices, nullptr);
        EXPECT_NE(opened.refusal.find(c.backend), std::string::npos) << opened.refusal;
    } else {
        ASSERT_NE(row, nullptr);
        const std::string chosen = c.chosen;
        EXPECT_EQ(row->name, chosen != "server" ? chosen : server_answers() ? "pulse" : "alsa");
        EXPECT_GT(row->buffer_samples, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(cases, sound_choice, testing::ValuesIn(kChoices),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(sound_registry, the_feed_opens_one_output_and_refuses_an_unknown_encoding) {
    queue_host h;
    sound_request r;
    r.backend = "stdout";
    r.fd = STDOUT_FILENO;
    const sound_opened feed = open_sound(h, r);
    ASSERT_NE(feed.devices, nullptr);
    EXPECT_EQ(feed.output, 0);
    EXPECT_EQ(feed.devices->output_name(0), "stdout");

    r.encoding = "gsm";
    const sound_opened refused = open_sound(h, r);
    EXPECT_EQ(refused.devices, nullptr);
    EXPECT_NE(refused.refusal.find("gsm"), std::string::npos) << refused.refusal;
}

TEST(sound_registry, alsa_takes_a_listed_name_an_index_and_any_pcm_it_opens) {
    queue_host h;
    sound_request r;
    r.device = "default";
    EXPECT_EQ(open_sound(h, r).output, 0);
    r.device = "0";
    EXPECT_EQ(open_sound(h, r).output, 0);
    // Not in the name hints' list, but a PCM ALSA always has: played after the listed ones.
    r.device = "null";
    const sound_opened null_pcm = open_sound(h, r);
    ASSERT_NE(null_pcm.devices, nullptr);
    EXPECT_EQ(null_pcm.devices->output_key(*null_pcm.output), "null");
    r.device = "alsa:null";
    const sound_opened prefixed = open_sound(h, r);
    ASSERT_NE(prefixed.devices, nullptr);
    EXPECT_EQ(prefixed.devices->output_key(*prefixed.output), "null");
    r.device = "no_such_pcm_here";
    const sound_opened unknown = open_sound(h, r);
    EXPECT_EQ(unknown.devices, nullptr);
    EXPECT_NE(unknown.refusal.find("ALSA"), std::string::npos) << unknown.refusal;
}

} // namespace
} // namespace qorlum
