// The ALSA back end: the device list it offers, and, on ALSA's "null" PCM, which every
// configuration has, notices from the worker thread arriving one per buffer, in order, also
// across a reset.
#include "alsa_device.h"
#include "device_support.h"

#include "platform/queue_host.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

namespace qorlum::test {

namespace {

// Runs the host's tasks until `n` notices have come, or a generous while has passed.
void wait_for(queue_host& host, const notice_log& log, std::size_t n) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (log.notices.size() < n && std::chrono::steady_clock::now() < give_up) {
        if (!host.run_one()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
}

// The null PCM is not offered to the user; the tests name it themselves.
std::vector<alsa_pcm> null_pcms() {
    return {{"default", "Default"}, {"null", "Discard all samples"}};
}

TEST(alsa_device, default_comes_first_and_names_fit_31_characters) {
    queue_host host;
    alsa_devices devices(host);
    ASSERT_GE(devices.output_count(), 1);
    EXPECT_EQ(devices.outputs().front().name, "default");
    for (int id = 0; id < devices.output_count(); ++id) {
        EXPECT_LE(devices.output_name(id).size(), 31u)
            << devices.outputs()[static_cast<std::size_t>(id)].name;
    }
    EXPECT_EQ(devices.output_name(devices.output_count()), "");
    EXPECT_EQ(devices.find_output("null"), -1);
    EXPECT_EQ(devices.find_input("null"), -1);
    EXPECT_EQ(devices.output_key(0), "default");
    EXPECT_FALSE(devices.set_output_volume(-1, full_volume));
}

struct product_case {
    const char* name;
    std::string desc;
    std::string pcm;
    std::string product;
};

const product_case kProductCases[] = {
    {"first_line_of_the_description", "HDA Intel PCH, ALC3246 Analog\nFront speakers", "hw:0",
     "HDA Intel PCH, ALC3246 Analog"},
    {"no_description_gives_the_pcm_name", "", "plughw:1,0", "plughw:1,0"},
    {"cut_at_31", std::string(40, 'x'), "p", std::string(31, 'x')},
    {"a_cut_between_words_leaves_no_blank", std::string(30, 'x') + " yy", "p",
     std::string(30, 'x')},
    // U+00E9 is two bytes: cut after 31 bytes it would be split, and the name no longer UTF-8.
    {"a_cut_never_splits_a_character", std::string(30, 'x') + "\xC3\xA9t\xC3\xA9", "p",
     std::string(30, 'x')},
    {"a_character_that_fits_stays", std::string(29, 'x') + "\xC3\xA9t", "p",
     std::string(29, 'x') + "\xC3\xA9"},
    {"a_word_cut_in_the_middle_goes_whole", "Playback/recording through the PulseAudio Sound",
     "pulse", "Playback/recording through the"},
};

class product_name : public testing::TestWithParam<product_case> {};

TEST_P(product_name, fits_31_bytes_of_whole_characters) {
    const product_case& c = GetParam();
    EXPECT_EQ(alsa_product_name(c.desc, c.pcm), c.product);
}

INSTANTIATE_TEST_SUITE_P(cases, product_name, testing::ValuesIn(kProductCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Two entries that would read alike show the words that fit, then their ALSA names.
struct alike_case {
    const char* name;
    std::vector<alsa_pcm> list; // products as alsa_product_name gave them
    std::vector<std::string> descs;
    std::vector<std::string> shown;
};

void PrintTo(const alike_case& c, std::ostream* os) {
    *os << c.name;
}

const std::string pulse_desc = "Playback/recording through the PulseAudio Sound Server";

const alike_case kAlikeCases[] = {
    {"default_and_pulse",
     {{"default", alsa_product_name(pulse_desc, "default")},
      {"pulse", alsa_product_name(pulse_desc, "pulse")},
      {"hw:0", "HDA Intel PCH"}},
     {pulse_desc, pulse_desc, "HDA Intel PCH"},
     {"Playback/recording (default)", "Playback/recording (pulse)", "HDA Intel PCH"}},
    {"distinct_names_stay",
     {{"hw:0", "Card A"}, {"hw:1", "Card B"}},
     {"Card A", "Card B"},
     {"Card A", "Card B"}},
    {"a_long_alsa_name_stands_alone",
     {{"hw:CARD=VeryLongUsbHeadsetName,DEV=0", "USB Audio"},
      {"hw:CARD=VeryLongUsbHeadsetName,DEV=1", "USB Audio"}},
     {"USB Audio", "USB Audio"},
     {"RD=VeryLongUsbHeadsetName,DEV=0", "RD=VeryLongUsbHeadsetName,DEV=1"}},
};

class alike_products : public testing::TestWithParam<alike_case> {};

TEST_P(alike_products, are_told_apart_by_their_alsa_names) {
    std::vector<alsa_pcm> list = GetParam().list;
    tell_alike_apart(list, GetParam().descs);
    std::vector<std::string> shown;
    for (const alsa_pcm& pcm : list) {
        EXPECT_LE(pcm.product.size(), 31u) << pcm.product;
        shown.push_back(pcm.product);
    }
    EXPECT_EQ(shown, GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(cases, alike_products, testing::ValuesIn(kAlikeCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct offered_case {
    const char* pcm;
    bool offered;
};

const offered_case kOfferedCases[] = {
    {"default", true},
    {"pulse", true},
    {"pipewire", true},
    {"sysdefault:CARD=PCH", true},
    {"hw:CARD=PCH,DEV=0", true},
    {"plughw:CARD=Device,DEV=0", true},
    {"front:CARD=PCH,DEV=0", true},
    {"dmix:CARD=PCH,DEV=0", true},
    {"null", false},
    {"samplerate", false},
    {"samplerate_best", false},
    {"speexrate_medium", false},
    {"lavrate_higher", false},
    {"speex", false},
    {"jack", false},
    {"oss", false},
    {"upmix", false},
    {"vdownmix", false},
    {"nullx", true}, // only the plugins themselves are left out, not names that start alike
    {"jackd:CARD=X", true},
};

TEST(alsa_device, offers_cards_and_sound_servers_but_not_plugins_useless_on_a_phone_line) {
    for (const offered_case& c : kOfferedCases) {
        EXPECT_EQ(alsa_pcm_offered(c.pcm), c.offered) << c.pcm;
    }
}

TEST(alsa_device, every_buffer_comes_back_once_in_order_across_a_reset) {
    queue_host host;
    alsa_devices devices(host, null_pcms(), null_pcms());
    const int id = devices.find_output("null");
    ASSERT_GE(id, 0) << "ALSA's null PCM is missing";
    notice_log log;
    auto out = devices.open_output(id, programme_format, log);
    ASSERT_TRUE(out);
    std::vector<std::uint8_t> storage;
    auto headers = make_headers(storage, 10, 2 * 2048);
    for (int i = 0; i < 6; ++i) {
        out->prepare(headers[static_cast<std::size_t>(i)]);
        out->write(headers[static_cast<std::size_t>(i)]);
    }
    wait_for(host, log, 6);
    EXPECT_EQ(log.order(headers), (std::vector<int>{0, 1, 2, 3, 4, 5}));

    for (int i = 6; i < 10; ++i) {
        out->unprepare(headers[static_cast<std::size_t>(i)]);
        out->prepare(headers[static_cast<std::size_t>(i)]);
        out->write(headers[static_cast<std::size_t>(i)]);
    }
    out->reset();
    for (int i = 6; i < 10; ++i) {
        EXPECT_TRUE(headers[static_cast<std::size_t>(i)].flags & header_done) << i;
    }
    wait_for(host, log, 10);
    // Late reports from the worker for buffers the reset handed back are dropped.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    host.run_pending();
    EXPECT_EQ(log.order(headers), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

TEST(alsa_device, input_buffers_fill_in_order_once_started_and_a_reset_hands_back_the_rest) {
    queue_host host;
    alsa_devices devices(host, null_pcms(), null_pcms());
    const int id = devices.find_input("null");
    ASSERT_GE(id, 0) << "ALSA's null PCM is missing";
    notice_log log;
    auto in = devices.open_input(id, capture_format, log);
    ASSERT_TRUE(in);
    std::vector<std::uint8_t> storage;
    auto headers = make_headers(storage, 6, 2 * 3000);
    for (int i = 0; i < 3; ++i) {
        in->prepare(headers[static_cast<std::size_t>(i)]);
        in->add_buffer(headers[static_cast<std::size_t>(i)]);
    }
    in->start();
    wait_for(host, log, 3);
    EXPECT_EQ(log.order(headers), (std::vector<int>{0, 1, 2}));
    for (const wave_notice& n : log.notices) {
        EXPECT_EQ(n.kind, notice_kind::input_data);
        EXPECT_EQ(n.header->bytes_recorded, 6000u);
    }

    for (int i = 3; i < 6; ++i) {
        in->prepare(headers[static_cast<std::size_t>(i)]);
        in->add_buffer(headers[static_cast<std::size_t>(i)]);
    }
    in->reset();
    for (int i = 3; i < 6; ++i) {
        EXPECT_TRUE(headers[static_cast<std::size_t>(i)].flags & header_done) << i;
    }
    wait_for(host, log, 6);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    host.run_pending();
    EXPECT_EQ(log.order(headers), (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

// Capture through a sound server, whose PCM is opened non-blocking and waits for data: what the
// test sound server's source is fed comes back in the buffers, in order, and whole samples only
// (a buffer of odd length keeps its last byte, and the next one starts on a sample).
TEST(alsa_device, input_through_the_sound_server_records_what_its_source_is_fed) {
    const char* fifo = std::getenv("QORLUM_SOURCE_FIFO");
    if (!fifo || !std::getenv("PULSE_SERVER")) {
        GTEST_SKIP() << "no test sound server";
    }
    queue_host host;
    alsa_devices devices(host);
    notice_log log;
    auto in = devices.open_input(devices.find_input("default"), capture_format, log);
    ASSERT_TRUE(in);
    std::vector<std::uint8_t> storage;
    auto headers = make_headers(storage, 3, 2 * 2000);
    headers[0].buffer_length = 2 * 2000 - 1;
    for (auto& h : headers) {
        in->prepare(h);
        in->add_buffer(h);
    }
    in->start();
    // A steady non-zero level, long enough to fill every buffer whatever the server keeps back.
    std::thread feeder([fifo] {
        std::ofstream out(fifo, std::ios::binary);
        const std::vector<std::int16_t> chunk(1103, 1000);
        for (int i = 0; i < 40 && out; ++i) {
            out.write(reinterpret_cast<const char*>(chunk.data()),
                      static_cast<std::streamsize>(chunk.size() * 2));
            out.flush();
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    wait_for(host, log, 3);
    feeder.join();
    in->reset();
    host.run_pending();
    ASSERT_EQ(log.order(headers), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(headers[0].bytes_recorded, 3998u);
    for (int i = 1; i < 3; ++i) {
        const wave_header& h = headers[static_cast<std::size_t>(i)];
        EXPECT_EQ(h.bytes_recorded, 4000u) << i;
        std::int16_t first, last;
        std::memcpy(&first, h.data, 2);
        std::memcpy(&last, h.data + 3998, 2);
        EXPECT_EQ(last, 1000) << "buffer " << i << " holds what the source was fed";
        EXPECT_TRUE(first == 0 || first == 1000) << "buffer " << i << " starts mid-sample";
    }
}

} // namespace

} // namespace qorlum::test
