// When the next check comes: the interval spread by ±20 %, and after failures a wait that
// doubles from a minute and never passes an hour.
#include "fleet/check_schedule.h"

#include <gtest/gtest.h>

namespace qorlum::fleet {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

TEST(CheckSchedule, IntervalIsSpreadByAFifthEitherWay) {
    EXPECT_EQ(next_check_delay(seconds(900), 0), milliseconds(720000));
    EXPECT_EQ(next_check_delay(seconds(900), 400), milliseconds(1080000));
    EXPECT_EQ(next_check_delay(seconds(900), 200), milliseconds(900000));
    EXPECT_EQ(next_check_delay(seconds(900), 401), milliseconds(720000)); // wraps, stays inside
    for (std::uint32_t r : {1u, 77u, 123456789u, 0xFFFFFFFFu}) {
        const auto d = next_check_delay(seconds(900), r);
        EXPECT_GE(d, milliseconds(720000));
        EXPECT_LE(d, milliseconds(1080000));
    }
}

TEST(CheckSchedule, SpreadDrawsEveryStepAlike) {
    // 401 steps from 80 % to 120 %: over a run of consecutive draws each appears once.
    std::vector<int> seen(401);
    for (std::uint32_t r = 0; r < 401; ++r) {
        const auto d = spread(milliseconds(1000), r);
        ++seen.at(static_cast<std::size_t>(d.count() - 800));
    }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), 401);
}

struct retry_case {
    int failures;
    milliseconds nominal;
};

const retry_case kRetries[] = {
    {1, seconds(60)},    {2, seconds(120)},     {3, seconds(240)},  {4, seconds(480)},
    {5, seconds(960)},   {6, seconds(1920)},    {7, seconds(3600)}, {8, seconds(3600)},
    {60, seconds(3600)}, {1000, seconds(3600)}, {0, seconds(60)},   {-5, seconds(60)},
};

class Retry : public ::testing::TestWithParam<retry_case> {};

TEST_P(Retry, DoublesWithSpreadUpToAnHour) {
    const auto nominal = GetParam().nominal;
    EXPECT_EQ(retry_delay(GetParam().failures, 200), nominal);
    EXPECT_EQ(retry_delay(GetParam().failures, 0), nominal * 8 / 10);
    EXPECT_EQ(retry_delay(GetParam().failures, 400),
              std::min<milliseconds>(nominal * 12 / 10, seconds(3600)));
}

INSTANTIATE_TEST_SUITE_P(CheckSchedule, Retry, ::testing::ValuesIn(kRetries));

TEST(CheckSchedule, AfterACheckTheIntervalOrTheRetry) {
    EXPECT_EQ(delay_after_check(seconds(900), 0, 200), milliseconds(900000));
    EXPECT_EQ(delay_after_check(seconds(900), 1, 200), milliseconds(60000));
    // A long failure backs off beyond a short interval, to spare a server in trouble.
    EXPECT_EQ(delay_after_check(seconds(60), 7, 200), milliseconds(3600000));
}

} // namespace
} // namespace qorlum::fleet
