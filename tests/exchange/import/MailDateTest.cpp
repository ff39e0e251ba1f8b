// A message's Date field read as a moment of the project: the forms mailers write, the zones,
// and the texts that name no moment.
#include <gtest/gtest.h>

#include <cstdint>

#include "core/containers/Dates.h"
#include "exchange/import/MailDate.h"
#include "support/Environment.h"

namespace {

// Checks that ParseMailDate turns a Date field into the project's local seconds since 1904, or
// into kDateNotSet when the text names no moment.
TEST(MailDateTest, TheFormsMailersWriteInUtcAndInALocalZone) {
    struct Case {
        const char* text;
        uint32_t utc;  // the moment in UTC, as a date since 1904
    };
    // An offset is subtracted to reach UTC: 18:30 +0130 is 17:00, and 18:30 -0800 is 02:30 the
    // next day. Short years are completed, 24 to 2024, 99 to 1999 and 101 to 2001, and an unknown
    // zone counts as UTC.
    const Case cases[] = {
        {"Mon, 14 Dec 2026 18:30:00 +0000", DateToSeconds(2026, 12, 14, 18, 30, 0)},
        {"Mon, 14 Dec 2026 18:30:00 +0130", DateToSeconds(2026, 12, 14, 17, 0, 0)},
        {"14 Dec 2026 18:30 -0800", DateToSeconds(2026, 12, 15, 2, 30, 0)},
        {"  mon ,  1 jan 2024 00:00:59 GMT (Greenwich)", DateToSeconds(2024, 1, 1, 0, 0, 59)},
        {"Thu, 29 Feb 24 23:00:00 EST", DateToSeconds(2024, 3, 1, 4, 0, 0)},
        {"Fri, 1 Oct 99 12:00:00 PDT", DateToSeconds(1999, 10, 1, 19, 0, 0)},
        {"1 Oct 101 12:00:00 Z", DateToSeconds(2001, 10, 1, 12, 0, 0)},
        {"1 Oct 2001 12:00:00 XYZ", DateToSeconds(2001, 10, 1, 12, 0, 0)},
    };
    for (const char* zone : {"UTC", "Europe/Berlin"}) {
        ScopedTimeZone scoped(zone);
        for (const Case& c : cases) {
            // The table holds UTC since 1904. Taking off the seconds up to 1970 gives Unix time,
            // which Seconds1970To1904 converts in place to the local date for the zone in force.
            uint32_t local = c.utc - DateToSeconds(1970, 1, 1, 0, 0, 0);
            Seconds1970To1904(local);
            EXPECT_EQ(ParseMailDate(c.text), local) << zone << ": " << c.text;
        }
    }
}

TEST(MailDateTest, TextsThatNameNoMoment) {
    ScopedTimeZone utc("UTC");
    // Besides broken syntax, this covers values just out of range, such as hour 24 or minute 60,
    // and years that 32-bit seconds since 1904 can't hold: 1900 lies before them, 2107 after.
    for (const char* text : {"", "Mon,", "31 Feb 2026 10:00:00 +0000", "14 Foo 2026 10:00 +0000",
                             "14 Dec 2026", "14 Dec 2026 24:00 +0000", "14 Dec 2026 10:60 +0000",
                             "14 Dec 2026 10:00 +01", "14 Dec 2026 10:00 +0160",
                             "1 Jan 1900 10:00 +0000", "1 Jan 2107 10:00 +0000", "123 Dec 2026 10:00"}) {
        EXPECT_EQ(ParseMailDate(text), kDateNotSet) << text;
    }
}

}  // namespace
