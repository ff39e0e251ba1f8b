/*
 * Tests dates held as unsigned 32-bit seconds since 1 January 1904, in local time. A date runs
 * from fields to seconds and back, from Unix time through the system's time zone, and to and from
 * text. The top of the range is 6 February 2040, 06:28:14; the next second has the bit pattern of
 * kDateNotSet, so it cannot be a date. Clocks are passed in, which lets tests fix the time and
 * count the reads, and the time zone and locale are set by the test where the result depends on
 * them.
 */
#include "core/containers/Dates.h"

#include <gtest/gtest.h>

#include <chrono>
#include <clocale>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "support/Environment.h"

namespace {

constexpr uint32_t kDay = 86400;

// A clock that counts how often it is read.
class CountingClock : public platform::ManualClock {
public:
    using ManualClock::ManualClock;
    // The base declares this const, so the counter has to be mutable to be raised here.
    int64_t UnixNow() const override {
        ++reads;
        return ManualClock::UnixNow();
    }
    mutable int reads = 0;
};

struct DateCase {
    int year, month, day, hour, minute, second;
    uint32_t expected;
};

// There are two kinds of failure. A year outside 1904 to 2040, or a month or day outside 1 to 12
// or 1 to 31, gives kDateNotSet; fields that pass but whose sum leaves the range give 0. The day
// is not checked against its month: 31 February 2000 is two days past the 29th, 35125 instead of
// 35123.
TEST(DateToSecondsTest, Table) {
    const DateCase cases[] = {
        {1904, 1, 1, 0, 0, 0, 0},
        {1904, 3, 1, 0, 0, 0, 60 * kDay},
        {1905, 1, 1, 0, 0, 0, 366 * kDay},
        {2000, 2, 29, 0, 0, 0, 35123 * kDay},
        {2000, 2, 31, 0, 0, 0, 35125 * kDay},  // counts on into March: 2 March 2000
        {2040, 2, 6, 0, 0, 0, 49710 * kDay},   // the last day
        {2040, 2, 7, 0, 0, 0, 0},
        {2040, 12, 31, 23, 59, 59, 0},
        {2040, 2, 6, 6, 28, 14, 0xFFFFFFFE},  // the last second
        {2040, 2, 6, 6, 28, 15, 0},           // would read as "not set"
        {2040, 2, 6, 6, 28, 16, 0},           // would wrap to 1904
        {2040, 2, 6, 23, 59, 59, 0},
        {1904, 1, 1, 25, 0, 0, 25 * 3600},  // unchecked hours carry into the next day
        {1904, 1, 1, -1, 0, 0, 0},          // before 1904 is no wrapped 2040 date
        {1904, 1, 1, 0, 0, -1, 0},
        {1903, 12, 31, 0, 0, 0, kDateNotSet},
        {2041, 1, 1, 0, 0, 0, kDateNotSet},
        {2000, 13, 1, 0, 0, 0, kDateNotSet},
        {2000, 0, 1, 0, 0, 0, kDateNotSet},
        {2000, 1, 0, 0, 0, 0, kDateNotSet},
        {2000, 1, 32, 0, 0, 0, kDateNotSet},
    };
    for (const DateCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.year << "-" << c.month << "-" << c.day << " "
                                        << c.hour << ":" << c.minute << ":" << c.second);
        EXPECT_EQ(DateToSeconds(c.year, c.month, c.day, c.hour, c.minute, c.second), c.expected);
    }
}

TEST(DateToSecondsTest, FieldsFormStoresThroughOut) {
    // The 99 is no valid weekday. The conversion must ignore it, so callers may leave that field
    // unset.
    const DateFields fields{2000, 2, 29, 13, 30, 15, 99};  // the day of the week is not used
    uint32_t out = 0;
    const uint32_t expected = 35123 * kDay + 13 * 3600 + 30 * 60 + 15;
    EXPECT_EQ(DateFieldsToSeconds(fields, out), expected);
    EXPECT_EQ(out, expected);
}

// Every day of the range, at a time of day that moves from day to day, comes back from its own
// seconds; the fields and the weekday agree with the standard library's calendar.
TEST(SecondsToDateFieldsTest, EveryDayRoundTrips) {
    using namespace std::chrono;
    // Day 0 of the count, so adding days gives the date the library must agree with, leap years
    // included.
    const sys_days first = year{1904} / January / 1;
    for (uint32_t days = 0; days <= 49710; ++days) {
        // The last day ends early: 49710 * 86400 + 23294 is 0xFFFFFFFE. On other days the
        // multiplier spreads the times over the day; the largest product, 49709 * 7919, still fits
        // in 32 bits.
        const uint32_t timeOfDay = days == 49710 ? 23294 : (days * 7919u) % kDay;
        const uint32_t date = days * kDay + timeOfDay;
        DateFields fields;
        SecondsToDateFields(date, fields);

        const year_month_day expected{first + std::chrono::days{days}};
        const weekday expectedWeekday{first + std::chrono::days{days}};
        ASSERT_EQ(fields.year, static_cast<int>(expected.year())) << days;
        ASSERT_EQ(fields.month, static_cast<unsigned>(expected.month())) << days;
        ASSERT_EQ(fields.day, static_cast<unsigned>(expected.day())) << days;
        // The library counts Sunday as 0 while dayOfWeek runs from 1 for Sunday to 7 for Saturday,
        // hence the + 1.
        ASSERT_EQ(fields.dayOfWeek, expectedWeekday.c_encoding() + 1) << days;
        ASSERT_EQ(fields.hour * 3600u + fields.minute * 60u + fields.second, timeOfDay) << days;

        uint32_t back = 0;
        ASSERT_EQ(DateFieldsToSeconds(fields, back), date) << days;
    }
}

TEST(SecondsToDateFieldsTest, EdgesOfTheRange) {
    DateFields fields;
    SecondsToDateFields(0, fields);
    EXPECT_EQ(fields.year, 1904);
    EXPECT_EQ(fields.month, 1);
    EXPECT_EQ(fields.day, 1);
    EXPECT_EQ(fields.hour + fields.minute + fields.second, 0);
    EXPECT_EQ(fields.dayOfWeek, 6);  // a Friday

    // 23294 seconds into the last day: 6 hours are 21600, 28 minutes another 1680, and 14 seconds
    // remain.
    SplitSeconds(0xFFFFFFFE, fields);
    EXPECT_EQ(fields.year, 2040);
    EXPECT_EQ(fields.month, 2);
    EXPECT_EQ(fields.day, 6);
    EXPECT_EQ(fields.hour, 6);
    EXPECT_EQ(fields.minute, 28);
    EXPECT_EQ(fields.second, 14);
    EXPECT_EQ(fields.dayOfWeek, 2);  // a Monday
}

// The result is local time, so it depends on the zone and on the date within it. New York is five
// hours behind UTC at the turn of 2000 but four on 1 July, which gives 20:00 on 30 June. An input
// of 0 stays 0 in any zone instead of becoming a date in 1969 or 1970.
TEST(Seconds1970To1904Test, FollowsTheSystemTimeZone) {
    struct Case {
        const char* zone;
        uint32_t unixTime;
        uint32_t expected;
    };
    const Case cases[] = {
        {"UTC", 946684800, DateToSeconds(2000, 1, 1, 0, 0, 0)},
        {"America/New_York", 946684800, DateToSeconds(1999, 12, 31, 19, 0, 0)},
        // Summer time: four hours, not a fixed five.
        {"America/New_York", 962409600, DateToSeconds(2000, 6, 30, 20, 0, 0)},
        {"UTC", 0, 0},
        {"America/New_York", 0, 0},
        // 2106 lies past the last date.
        {"UTC", 0xFFFFFFFF, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.zone << " " << c.unixTime);
        ScopedTimeZone zone(c.zone);
        uint32_t value = c.unixTime;
        // Converts in place: the variable holds Unix time before the call and 1904-based local
        // time after it.
        Seconds1970To1904(value);
        EXPECT_EQ(value, c.expected);
    }
    // Anchors the table, whose expected values come from DateToSeconds: 946684800 plus the
    // 2082844800 seconds between 1904 and 1970.
    EXPECT_EQ(DateToSeconds(2000, 1, 1, 0, 0, 0), 3029529600u);
}

TEST(GetNowSecondsTest, ReadsTheLocalTimeOfTheClock) {
    ScopedTimeZone zone("America/New_York");
    CountingClock clock(946684800);
    uint32_t out = 0;
    EXPECT_EQ(GetNowSeconds(&out, clock), DateToSeconds(1999, 12, 31, 19, 0, 0));
    EXPECT_EQ(out, DateToSeconds(1999, 12, 31, 19, 0, 0));
    // A single read guarantees that the returned value and the stored one are the same moment,
    // even with a clock that moves.
    EXPECT_EQ(clock.reads, 1);
}

TEST(GetNowSecondsTest, NullOutAnswersZeroWithoutReadingTheClock) {
    CountingClock clock(946684800);
    EXPECT_EQ(GetNowSeconds(nullptr, clock), 0u);
    EXPECT_EQ(clock.reads, 0);
}

TEST(GetNowSecondsTest, SystemClockGivesADateInRange) {
    uint32_t out = 0;
    const uint32_t now = GetNowSeconds(&out);
    EXPECT_EQ(now, out);
    // A loose lower bound, since the real clock is used here. It would catch a result still
    // counted from 1970, which would read as a date 66 years too early.
    EXPECT_GT(now, DateToSeconds(2020, 1, 1, 0, 0, 0));
    EXPECT_NE(now, kDateNotSet);
}

// A 32-bit count of milliseconds times 6 overflows after about 8.3 days, a 32-bit count of ticks
// after about 828 days; the tick count passes both.
TEST(TickCountTest, PassesThe32BitLimits) {
    platform::ManualClock clock;
    uint64_t elapsedMs = 0;
    uint64_t last = TickCount(clock);
    // Milliseconds just past each limit. At the first mark the milliseconds times 6 pass 2^32; at
    // the second the ticks do, reaching 4294967655, which is 359 more than 2^32.
    const uint64_t marks[] = {(uint64_t{1} << 32) / 6 + 1000, (uint64_t{1} << 32) * 100 / 6 + 6000};
    for (const uint64_t mark : marks) {
        // The clock moves by a difference, so the time already elapsed is taken off to land
        // exactly on the mark.
        clock.AdvanceMilliseconds(mark - elapsedMs);
        elapsedMs = mark;
        const uint64_t ticks = TickCount(clock);
        // Sixty ticks make a second: 1000 ms * 6 / 100 = 60. Multiplying first keeps the fraction
        // until the final division rounds down.
        EXPECT_EQ(ticks, elapsedMs * 6 / 100);
        EXPECT_GT(ticks, last);
        last = ticks;
    }
    EXPECT_GT(last, uint64_t{UINT32_MAX});
}

TEST(TickCountTest, SystemTicksNeverGoBack) {
    const uint64_t first = TickCount();
    EXPECT_GE(TickCount(), first);
}

using FormatDateTest = CLocaleTest;

TEST_F(FormatDateTest, ShortAndLongForms) {
    const uint32_t leapDay = DateToSeconds(2000, 2, 29, 13, 30, 15);
    std::string text = "junk";
    FormatDate(leapDay, false, text);
    EXPECT_EQ(text, "02/29/2000");
    FormatDate(leapDay, true, text);
    EXPECT_EQ(text, "Tuesday, February 29, 2000");
    FormatDate(0xFFFFFFFE, false, text);
    EXPECT_EQ(text, "02/06/2040");
}

TEST_F(FormatDateTest, ZeroAndNotSetAreEmpty) {
    // Zero is midnight of 1 January 1904 in the numeric form, but as text it counts as no date,
    // like kDateNotSet. The "junk" shows that old contents are cleared and not left standing.
    for (const uint32_t date : {0u, kDateNotSet}) {
        for (const bool longForm : {false, true}) {
            std::string text = "junk";
            FormatDate(date, longForm, text);
            EXPECT_EQ(text, "");
            char buffer[32] = "junk";
            FormatDateBuffer(date, longForm, buffer, sizeof buffer);
            EXPECT_STREQ(buffer, "");
        }
    }
}

TEST_F(FormatDateTest, BufferIsCutAndTerminated) {
    const uint32_t leapDay = DateToSeconds(2000, 2, 29, 0, 0, 0);
    char buffer[64];
    FormatDateBuffer(leapDay, true, buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "Tuesday, February 29, 2000");
    char small[8] = "xxxxxxx";
    // The size includes the terminator: of six bytes five hold "02/29" and the sixth the zero. The
    // seventh must still be 'x', as nothing may be written past the given size.
    FormatDateBuffer(leapDay, false, small, 6);
    EXPECT_STREQ(small, "02/29");
    EXPECT_EQ(small[6], 'x');
}

using ParseDateTextTest = CLocaleTest;

// Text is judged more strictly than fields: 30 February is refused here, while DateToSeconds
// counts on into March. Two-digit years turn at 40, so "39" is 2039 and "40" is 1940. Blanks
// around the date are accepted, other trailing text is not, and the long form cannot be read back.
TEST_F(ParseDateTextTest, Table) {
    struct Case {
        const char* text;
        uint32_t expected;
    };
    const Case cases[] = {
        {"02/29/2000", DateToSeconds(2000, 2, 29, 0, 0, 0)},
        {" 2/29/2000 ", DateToSeconds(2000, 2, 29, 0, 0, 0)},
        {"02/29/00", DateToSeconds(2000, 2, 29, 0, 0, 0)},
        {"01/01/40", DateToSeconds(1940, 1, 1, 0, 0, 0)},
        {"12/31/39", DateToSeconds(2039, 12, 31, 0, 0, 0)},
        {"01/01/1904", 0},
        {"02/06/2040", 49710 * kDay},
        {"02/07/2040", kDateNotSet},  // past the last date: not 1 January 1904
        {"12/31/1903", kDateNotSet},
        {"13/45/2000", kDateNotSet},
        {"02/30/2000", kDateNotSet},
        {"02/29/2001", kDateNotSet},
        {"02/29/2000 junk", kDateNotSet},
        {"Tuesday, February 29, 2000", kDateNotSet},
        {"", kDateNotSet},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseDateText(c.text), c.expected);
    }
}

// What FormatDate writes, ParseDateText reads back as that day's midnight, over the whole range.
TEST_F(ParseDateTextTest, ReadsEveryFormattedDay) {
    std::string text;
    for (uint32_t days = 1; days <= 49710; ++days) {
        const uint32_t midnight = days * kDay;
        // Adds 03:25:45 to show that the time of day is dropped. It also fits on the last day,
        // which has room for 23294 seconds.
        FormatDate(midnight + 12345, false, text);
        ASSERT_EQ(ParseDateText(text), midnight) << text;
    }
}

// Hours 0 and 12 both show as 12 and only AM or PM tells them apart. The hour has no leading zero,
// minutes and seconds have two digits, and seconds left out are cut, not rounded.
TEST(FormatTimeTest, TwelveHourClock) {
    struct Case {
        int hour, minute, second;
        bool withSeconds;
        const char* expected;
    };
    const Case cases[] = {
        {0, 5, 0, false, "12:05 AM"},   {0, 0, 0, true, "12:00:00 AM"},
        {1, 2, 3, true, "1:02:03 AM"},  {11, 59, 59, true, "11:59:59 AM"},
        {12, 0, 0, false, "12:00 PM"},  {13, 30, 15, true, "1:30:15 PM"},
        {13, 30, 15, false, "1:30 PM"}, {23, 59, 0, false, "11:59 PM"},
    };
    for (const Case& c : cases) {
        std::string text;
        // The date only carries the time: FormatTime must take the hour, minute and second from
        // the full value and let the day drop out.
        FormatTime(DateToSeconds(2000, 2, 29, c.hour, c.minute, c.second), c.withSeconds, text);
        EXPECT_EQ(text, c.expected);
    }
}

}  // namespace
