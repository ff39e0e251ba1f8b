// The periods a trend report walks: days, weeks and months from the start's midnight, months
// keeping the start's day or a shorter month's last, and an end near the last date a project can
// hold.
#include <gtest/gtest.h>

#include <vector>

#include "core/containers/Dates.h"
#include "reports/model/ReportCounts.h"

namespace {

// Checks that MakeTrendPeriods cuts a span into back-to-back periods for kind 1 (days), 2 (weeks)
// and 3 (months). Each test builds its dates with one helper, runs the walk and compares starts
// and inclusive ends in seconds. The optional vector receives the calendar month of each month
// period.
uint32_t At(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    return DateToSeconds(year, month, day, hour, minute, second);
}

TEST(TrendReportRunTest, MonthsRunFromTheStartsDayToTheSecondBeforeTheNext) {
    std::vector<uint16_t> months;
    const auto periods = MakeTrendPeriods(At(2001, 3, 15, 10, 30), At(2001, 5, 20), 3, &months);
    // The start's 10:30 is dropped, and the next start, 15 June, would lie past 20 May, so the
    // walk stops at three.
    ASSERT_EQ(periods.size(), 3u);
    EXPECT_EQ(periods[0].start, At(2001, 3, 15));
    EXPECT_EQ(periods[0].end, At(2001, 4, 14, 23, 59, 59));
    EXPECT_EQ(periods[1].start, At(2001, 4, 15));
    EXPECT_EQ(periods[2].start, At(2001, 5, 15));
    EXPECT_EQ(months, (std::vector<uint16_t>{3, 4, 5}));
}

TEST(TrendReportRunTest, MonthsFromTheThirtyFirstTakeShorterMonthsLastDay) {
    std::vector<uint16_t> months;
    const auto periods = MakeTrendPeriods(At(2001, 1, 31), At(2001, 5, 1), 3, &months);
    ASSERT_EQ(periods.size(), 4u);
    EXPECT_EQ(periods[0].start, At(2001, 1, 31));
    EXPECT_EQ(periods[1].start, At(2001, 2, 28));
    // The day comes from the start's 31, not from the period before: stepping on from 28 February
    // would give 28 March.
    EXPECT_EQ(periods[2].start, At(2001, 3, 31));
    EXPECT_EQ(periods[3].start, At(2001, 4, 30));
    EXPECT_EQ(periods[0].end, At(2001, 2, 27, 23, 59, 59));
    EXPECT_EQ(months, (std::vector<uint16_t>{1, 2, 3, 4}));
    // A leap year's February.
    const auto leap = MakeTrendPeriods(At(2004, 1, 30), At(2004, 3, 1), 3);
    ASSERT_EQ(leap.size(), 2u);
    EXPECT_EQ(leap[1].start, At(2004, 2, 29));
}

TEST(TrendReportRunTest, DaysAndWeeksStartAtMidnightAndTheLastWeekMayPassTheEnd) {
    const auto days = MakeTrendPeriods(At(2001, 3, 5, 12), At(2001, 3, 7, 1), 1);
    ASSERT_EQ(days.size(), 3u);
    EXPECT_EQ(days[0].start, At(2001, 3, 5));
    EXPECT_EQ(days[2].end, At(2001, 3, 7, 23, 59, 59));
    const auto weeks = MakeTrendPeriods(At(2001, 3, 5, 12), At(2001, 3, 13), 2);
    ASSERT_EQ(weeks.size(), 2u);
    // Weeks count from the start's own day, so the second runs from 12 to 18 March and covers the
    // 13th.
    EXPECT_EQ(weeks[1].start, At(2001, 3, 12));
    EXPECT_EQ(weeks[1].end, At(2001, 3, 18, 23, 59, 59));
    EXPECT_TRUE(MakeTrendPeriods(At(2001, 3, 5), At(2001, 3, 4), 1).empty());
    EXPECT_TRUE(MakeTrendPeriods(At(2001, 3, 5), At(2001, 3, 6), 4).empty());
}

TEST(TrendReportRunTest, AWalkToTheLastDateEndsWithoutWrapping) {
    for (uint16_t kind : {1, 2, 3}) {
        const auto periods = MakeTrendPeriods(At(2040, 1, 1), 0xFFFFFFFE, kind);
        ASSERT_FALSE(periods.empty()) << kind;
        // A start that wrapped past 32 bits would be small again and keep the walk going; the
        // limit catches that even for days.
        ASSERT_LT(periods.size(), 100u) << kind;
        EXPECT_EQ(periods.back().end, 0xFFFFFFFEu) << kind;
        for (size_t i = 1; i < periods.size(); ++i) {
            // Ends are inclusive, so one second more must be the next start, with no gap or
            // overlap.
            EXPECT_EQ(periods[i].start, periods[i - 1].end + 1) << kind;
        }
    }
}

}  // namespace

namespace {

TEST(TrendReportRunTest, TwelveYearsOfMonthsAreOneHundredAndFortyFiveRows) {
    std::vector<uint16_t> months;
    const auto periods = MakeTrendPeriods(At(2012, 6, 14, 8), At(2024, 6, 14, 12), 3, &months);
    // Twelve years hold 144 whole months, and 14 June 2024 opens one more.
    ASSERT_EQ(periods.size(), 145u);
    EXPECT_EQ(periods.back().start, At(2024, 6, 14));
    EXPECT_EQ(months.back(), 6);
}

}  // namespace
