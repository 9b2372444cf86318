// qorlum-tool play on a device that never opens has played nothing: that is a failure, exit 1,
// said in one line at the end, after the retry notices.
#include "tool_run_support.h"

#include "temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

namespace qorlum {
namespace {

using test::temp_dir;

TEST(play_tool, a_device_that_never_opens_is_exit_one) {
    temp_dir dir, scratch;
    // The sound server ALSA's default device reaches is nowhere; only a real sound card would
    // open all the same.
    const char* before = std::getenv("PULSE_SERVER");
    const std::string kept = before ? before : "";
    ::setenv("PULSE_SERVER", "unix:/nonexistent/qorlum-test", 1);
    auto r = test::run_tool({"play", dir.path().string(), "--device", "default", "--seconds", "2"},
                            scratch.path());
    if (before) {
        ::setenv("PULSE_SERVER", kept.c_str(), 1);
    } else {
        ::unsetenv("PULSE_SERVER");
    }
    if (r.status == 0 && r.err.find("retrying") == std::string::npos) {
        GTEST_SKIP() << "the default device opened without a sound server (a sound card)";
    }
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out.rfind("start ", 0), 0u) << r.out;
    std::istringstream lines(r.err);
    std::string line, last;
    while (std::getline(lines, line)) {
        EXPECT_EQ(line.rfind("qorlum-tool: sound device failed: ", 0), 0u) << line;
        last = line;
    }
    EXPECT_NE(last.find("never opened within 2 seconds"), std::string::npos) << r.err;
    EXPECT_NE(last.find("qorlum-tool devices"), std::string::npos) << r.err;
}

} // namespace
} // namespace qorlum
