/*
 * Checks the conversion between calendar dates and text in both directions, driven by
 * strftime-style patterns. The fixture is CLocaleTest under another name, and the expected texts
 * are the English names and the month-first short form of the C locale. FourDigitYearPattern is
 * checked as a plain test without that fixture. The tables feed text and pattern pairs to
 * ParseDateWithPattern, where an empty optional means a refusal, and the last test sends the
 * output of FormatDateWithPattern back through the same pattern.
 */
#include "platform/DateText.h"

#include <gtest/gtest.h>

#include <clocale>
#include <optional>
#include <string>

#include "support/Environment.h"

namespace {

using platform::CalendarDate;

using DateTextTest = CLocaleTest;

TEST_F(DateTextTest, CLocaleForms) {
    EXPECT_EQ(platform::ShortDatePattern(), "%m/%d/%Y");
    EXPECT_EQ(platform::FormatShortDate({2000, 2, 29}), "02/29/2000");
    EXPECT_EQ(platform::FormatLongDate({2000, 2, 29}), "Tuesday, February 29, 2000");
    EXPECT_EQ(platform::FormatLongDate({1904, 1, 1}), "Friday, January 01, 1904");
    EXPECT_EQ(platform::FormatLongDate({2040, 2, 6}), "Monday, February 06, 2040");
    // 2001 is no leap year, so this day does not exist; the answer is empty text, not a date
    // rolled over to March 1.
    EXPECT_EQ(platform::FormatShortDate({2001, 2, 29}), "");
    EXPECT_EQ(platform::ParseShortDate("02/29/2000"), (CalendarDate{2000, 2, 29}));
}

TEST(FourDigitYearPatternTest, Table) {
    struct Case {
        const char* in;
        const char* out;
    };
    // The shorthands %D and %F come back spelled out, %Ey loses its modifier, and the flag in %-d
    // stays. In "%%y" the percent sign is escaped and the y is a plain letter, so it must survive,
    // as must a lone % at the end.
    const Case cases[] = {
        {"%m/%d/%y", "%m/%d/%Y"}, {"%d.%m.%Y", "%d.%m.%Y"}, {"%D", "%m/%d/%Y"},
        {"%F", "%Y-%m-%d"},       {"%d/%m/%Ey", "%d/%m/%Y"}, {"%%y %y", "%%y %Y"},
        {"%-d/%-m/%y", "%-d/%-m/%Y"}, {"%y%", "%Y%"},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::FourDigitYearPattern(c.in), c.out) << c.in;
}

TEST_F(DateTextTest, ParseWithPatternTable) {
    struct Case {
        const char* text;
        const char* pattern;
        std::optional<CalendarDate> expected;
    };
    const CalendarDate leapDay{2000, 2, 29};
    // Short years fall into a hundred-year window even under %Y: 39 gives 2039, 40 gives 1940 and
    // 5 gives 2005, while three or five digits are refused. 1900 has no leap day because it
    // divides by 100 but not by 400; 2000 divides by both.
    const Case cases[] = {
        {"02/29/2000", "%m/%d/%Y", leapDay},
        {"  2/29/2000\t", "%m/%d/%Y", leapDay},
        {"02/29/00", "%m/%d/%Y", leapDay},
        {"1/2/40", "%m/%d/%Y", CalendarDate{1940, 1, 2}},
        {"12/31/39", "%m/%d/%y", CalendarDate{2039, 12, 31}},
        {"1/1/5", "%m/%d/%Y", CalendarDate{2005, 1, 1}},
        {"29.02.2000", "%d.%m.%Y", leapDay},
        {"29. 2. 2000", "%d. %m. %Y", leapDay},
        {"29.  2.2000", "%d. %m.%Y", leapDay},
        {"2000-02-29", "%F", leapDay},
        {"02/29/2000", "%D", leapDay},
        {"20000229", "%Y%m%d", leapDay},
        {"2000\xE5\xB9\xB4" "02\xE6\x9C\x88" "29\xE6\x97\xA5", "%Y\xE5\xB9\xB4%m\xE6\x9C\x88%d\xE6\x97\xA5", leapDay},
        {"29 Feb 2000", "%d %b %Y", leapDay},
        {"29 february 2000", "%d %B %Y", leapDay},
        {"Tue, 29 FEB 2000", "%a, %d %b %Y", leapDay},
        {"13/45/2000", "%m/%d/%Y", std::nullopt},
        {"02/30/2000", "%m/%d/%Y", std::nullopt},
        {"02/29/2001", "%m/%d/%Y", std::nullopt},
        {"02/29/1900", "%m/%d/%Y", std::nullopt},
        {"02/29/200", "%m/%d/%Y", std::nullopt},
        {"02/29/20000", "%m/%d/%Y", std::nullopt},
        {"002/29/2000", "%m/%d/%Y", std::nullopt},
        {"02-29-2000", "%m/%d/%Y", std::nullopt},
        {"02/29/2000 10:00", "%m/%d/%Y", std::nullopt},
        {"02/29", "%m/%d/%Y", std::nullopt},
        {"02/29", "%m/%d", std::nullopt},  // no year
        {"", "%m/%d/%Y", std::nullopt},
        {"29 Fbr 2000", "%d %b %Y", std::nullopt},
        {"02/29/2000", "%m/%d/%Y %H", std::nullopt},  // a conversion no date needs
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.text << "\" with " << c.pattern);
        EXPECT_EQ(platform::ParseDateWithPattern(c.text, c.pattern), c.expected);
    }
}

// What a pattern writes, the same pattern reads back, for patterns of several locales' kinds.
TEST_F(DateTextTest, PatternsReadWhatTheyWrite) {
    // %e pads a one-digit day with a blank, so February 6 is written with " 6" and the parser must
    // accept that blank.
    const char* patterns[] = {"%m/%d/%Y", "%d.%m.%Y", "%Y-%m-%d", "%d/%m/%Y", "%e %B %Y",
                              "%A, %B %d, %Y"};
    // The year 2040 would come back as 1940 if a pattern wrote only two digits of it.
    const CalendarDate dates[] = {{1904, 1, 1}, {1999, 12, 31}, {2000, 2, 29}, {2040, 2, 6}};
    for (const char* pattern : patterns) {
        for (const CalendarDate& date : dates) {
            const std::string text = platform::FormatDateWithPattern(date, pattern);
            EXPECT_EQ(platform::ParseDateWithPattern(text, pattern), date)
                << pattern << " " << text;
        }
    }
}

}  // namespace
