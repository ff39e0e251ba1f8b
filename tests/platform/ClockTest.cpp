#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "support/Environment.h"

namespace {

using platform::LocalTimeFields;
using platform::ManualClock;

TEST(ClockTest, SystemTicksOnlyGrow) {
    platform::Clock& clock = platform::SystemClock();
    uint64_t last = clock.Ticks();
    for (int i = 0; i < 10000; ++i) {
        const uint64_t now = clock.Ticks();
        ASSERT_GE(now, last);
        last = now;
    }
}

TEST(ClockTest, SystemTicksCountSixtyPerSecondOfTheMonotonicClock) {
    timespec before {};
    clock_gettime(CLOCK_MONOTONIC, &before);
    const uint64_t ticks = platform::SystemClock().Ticks();
    timespec after {};
    clock_gettime(CLOCK_MONOTONIC, &after);
    // Whole seconds alone bound the count; a 32-bit counter would already be far off.
    EXPECT_GE(ticks, static_cast<uint64_t>(before.tv_sec) * 60);
    EXPECT_LE(ticks, static_cast<uint64_t>(after.tv_sec + 1) * 60);
}

TEST(ClockTest, SystemUnixNowIsTheWallClock) {
    // time() reads a coarser clock that can lag a second boundary; compare like with like.
    timespec stamp {};
    clock_gettime(CLOCK_REALTIME, &stamp);
    const int64_t before = stamp.tv_sec;
    const int64_t now = platform::SystemClock().UnixNow();
    clock_gettime(CLOCK_REALTIME, &stamp);
    const int64_t after = stamp.tv_sec;
    EXPECT_GE(now, before);
    EXPECT_LE(now, after);
}

TEST(ClockTest, ManualClockMovesOnlyWhenTold) {
    ManualClock clock(946684800);
    EXPECT_EQ(clock.UnixNow(), 946684800);
    EXPECT_EQ(clock.Ticks(), 0u);

    clock.SleepMilliseconds(1000);
    EXPECT_EQ(clock.Ticks(), 60u);
    EXPECT_EQ(clock.UnixNow(), 946684801);
    EXPECT_EQ(clock.ElapsedMilliseconds(), 1000u);

    clock.SleepTicks(30);  // half a second exactly
    EXPECT_EQ(clock.Ticks(), 90u);
    EXPECT_EQ(clock.ElapsedMilliseconds(), 1500u);

    clock.AdvanceMilliseconds(499);
    EXPECT_EQ(clock.UnixNow(), 946684801);
    clock.AdvanceMilliseconds(1);
    EXPECT_EQ(clock.UnixNow(), 946684802);
}

TEST(ClockTest, AWallClockShiftLeavesTheTicksAlone) {
    ManualClock clock(946684800);
    clock.AdvanceMilliseconds(1500);
    clock.ShiftWallClock(3600);  // summer time begins
    EXPECT_EQ(clock.UnixNow(), 946684800 + 1 + 3600);
    EXPECT_EQ(clock.Ticks(), 90u);
    EXPECT_EQ(clock.ElapsedMilliseconds(), 1500u);

    // Back by more than a day; the half second already run still counts towards the next one.
    clock.ShiftWallClock(-3600 - 86400);
    EXPECT_EQ(clock.UnixNow(), 946684800 + 1 - 86400);
    clock.AdvanceMilliseconds(500);
    EXPECT_EQ(clock.UnixNow(), 946684800 + 2 - 86400);
    EXPECT_EQ(clock.Ticks(), 120u);

    // Before 1970 the seconds still round down.
    ManualClock early(0);
    early.AdvanceMilliseconds(200);
    early.ShiftWallClock(-1);
    EXPECT_EQ(early.UnixNow(), -1);
}

TEST(ClockTest, TickSleepsAreNeverShort) {
    // A tick is 16 2/3 ms: rounding the milliseconds down would leave Ticks() where it was.
    for (uint64_t ticks : {1u, 2u, 7u, 59u}) {
        ManualClock sleeper;
        sleeper.SleepTicks(ticks);
        EXPECT_EQ(sleeper.Ticks(), ticks);
        ManualClock advanced;
        advanced.AdvanceTicks(ticks);
        EXPECT_EQ(advanced.Ticks(), ticks);
    }
    EXPECT_EQ(platform::Clock::TicksToMilliseconds(18000), 300000u);
    EXPECT_EQ(platform::Clock::TicksToMilliseconds(UINT64_MAX), UINT32_MAX);
}

TEST(ClockTest, ManualTicksGoPastThirtyTwoBits) {
    ManualClock clock;
    // 2^32 ticks of 1/60 second is about 2.3 years; a 32-bit counter would wrap to 0 here.
    const uint64_t days = 1000;
    clock.AdvanceMilliseconds(days * 86'400'000);
    EXPECT_EQ(clock.Ticks(), days * 86'400 * 60);
    clock.AdvanceMilliseconds((uint64_t{1} << 32) * 1000 / 60 * 20);
    EXPECT_GT(clock.Ticks(), uint64_t{1} << 32);
}

TEST(ClockTest, LocalTimeFollowsTheZoneSetInTheProcess) {
    const struct {
        const char* zone;
        int64_t unix;
        LocalTimeFields expected;
    } cases[] = {
        {"UTC", 0, {1970, 1, 1, 0, 0, 0, 5}},
        {"UTC", 946684800, {2000, 1, 1, 0, 0, 0, 7}},
        {"America/New_York", 946684800, {1999, 12, 31, 19, 0, 0, 6}},
        {"UTC", 951782400, {2000, 2, 29, 0, 0, 0, 3}},
        // Summer time: New York is four hours behind UTC on 1 July 2021.
        {"America/New_York", 1625140800, {2021, 7, 1, 8, 0, 0, 5}},
        {"UTC", 2212122495, {2040, 2, 6, 6, 28, 15, 2}},
        {"UTC", -2082844800, {1904, 1, 1, 0, 0, 0, 6}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + std::to_string(c.unix));
        ScopedTimeZone zone(c.zone);
        LocalTimeFields fields;
        ASSERT_TRUE(platform::LocalTimeOf(c.unix, fields));
        EXPECT_EQ(fields.year, c.expected.year);
        EXPECT_EQ(fields.month, c.expected.month);
        EXPECT_EQ(fields.day, c.expected.day);
        EXPECT_EQ(fields.hour, c.expected.hour);
        EXPECT_EQ(fields.minute, c.expected.minute);
        EXPECT_EQ(fields.second, c.expected.second);
        EXPECT_EQ(fields.weekday, c.expected.weekday);
    }
}

TEST(ClockTest, LocalTimeRefusesUnrepresentableYears) {
    LocalTimeFields fields;
    EXPECT_FALSE(platform::LocalTimeOf(INT64_MAX, fields));
}

}  // namespace
