/*
 * Checks, through tables of cases, whether a defect passes a filter's restrictions and which dates
 * a relative date restriction stands for. A pass case fills a fresh filter and a fresh defect
 * through two function pointers, may resolve the filter's dates against the fixture's clock, and
 * compares the verdict with the expected one. A range case hands its own clock and settings
 * straight to ResolveRelativeDateRange. The last test joins the two halves: evaluation reads the
 * bounds that ResolveDateRestrictions stored, so resolving has to come before a defect is tested
 * against a date restriction.
 */
#include "records/project/FilterEvaluation.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "core/containers/Dates.h"
#include "core/containers/FileStream.h"
#include "fakes/FakeDBDoc.h"
#include "platform/Clock.h"
#include "records/defects/Attachment.h"
#include "records/defects/DefectRecord.h"
#include "records/project/FilterRecord.h"
#include "records/project/UserRecord.h"
#include "records/project/UserTable.h"
#include "support/Environment.h"
#include "tests/records/project/FilterEvalSupport.h"

namespace {

using namespace filtereval;

using FilterSetUp = void (*)(CFilterRecord&);
using DefectSetUp = void (*)(CDefectRecord&);

// One row of the pass table. The two set-up members are plain function pointers, so a row can name
// a helper or hold a lambda, provided the lambda captures nothing.
struct PassCase {
    const char* name;
    FilterSetUp filter;
    DefectSetUp defect;
    // The user the filter is evaluated for, which matters to lists holding -1; 0 means nobody.
    uint32_t userId;
    bool resolve;  // ResolveDateRestrictions before the test
    bool passes;
};

void NoFilter(CFilterRecord&) {}
// Assignment comes from an event in the defect's history, so the helper adds one instead of
// setting a field.
void AssignedTo7(CDefectRecord& d) {
    d.AddEvent(std::make_unique<CAssignEvent>(7, Date(2001, 5, 1)));
}
// In spite of the name, -1 stands for the user the filter is tested for. With the defect assigned
// to 7, testing for 7 passes, while testing for 8 or for nobody (0) fails.
void AssignedToAnyone(CFilterRecord& f) { SetIds(f.Restrictions().assignedTo, {-1}); }
// Here too -1 means the user being tested for, and a match in a later entry counts: entries by 9
// and 7 pass for 7 and fail for 8. A reporter of 0 must not match a test for nobody, although both
// are 0.
void FoundByAnyone(CFilterRecord& f) { SetIds(f.Restrictions().foundBy, {-1}); }
void EnteredIn2001(CDefectRecord& d) { d.SetDateEntered(Date(2001, 5, 1)); }

// Dates are unsigned seconds from 1904. 1 January 1950 is 1451692800 and 1 May 2001 is 3071520000,
// on either side of 2147483648, so a signed comparison would take 2001 for the earlier date and
// reverse the results of this helper's case and the next one's.
void EnteredFrom1950(CFilterRecord& f) {
    DateRestriction& r = f.Restrictions().dateEntered;
    r.mode = kDateModeBetween;
    r.from = Date(1950, 1, 1);
}
void EnteredThru1950(CFilterRecord& f) {
    DateRestriction& r = f.Restrictions().dateEntered;
    r.mode = kDateModeBetween;
    r.thru = Date(1950, 1, 1);
}
// Used twice on the same defect of 2001: it fails once the filter is resolved and passes when it
// is not, because even fixed bounds take effect through ResolveDateRestrictions.
void EnteredFrom2005(CFilterRecord& f) {
    DateRestriction& r = f.Restrictions().dateEntered;
    r.mode = kDateModeBetween;
    r.from = Date(2005, 1, 1);
}
// A defect without entries has no date found and still passes a lower bound; an unset date behaves
// as later than the bound.
void FoundFromOnly(CFilterRecord& f) {
    f.Restrictions().dateFound.mode = kDateModeBetween;
    f.Restrictions().dateFound.from = Date(1990, 1, 1);
}
// The counterpart: the same missing date fails an upper bound, even one as late as 2030.
void FoundThruOnly(CFilterRecord& f) {
    f.Restrictions().dateFound.mode = kDateModeBetween;
    f.Restrictions().dateFound.thru = Date(2030, 1, 1);
}
// The values are mode, lower bound and upper bound. The fraction of an hour is dropped before
// comparing, so 2.9 hours counts as 2 and passes while 3.0 fails. A defect without a fix fails
// too, although 0 lies in the range.
void HoursToFix0To2(CFilterRecord& f) {
    f.Restrictions().hoursToFix = RangeRestriction{1, 0, 2};
}
// Versions compare as text, not as numbers: "10.0" sorts before "2.0" because '1' comes before
// '2', so it fails this lower bound.
void VersionFrom2(CFilterRecord& f) {
    f.Restrictions().versionFound.mode = 1;
    f.Restrictions().versionFound.from = "2.0";
}

// A filter read from a body cut short, every restriction off.
void Damaged(CFilterRecord& f) {
    CFilterRecord source(nullptr);
    std::vector<uint8_t> body;
    // ASSERT_TRUE returns from this helper alone. The calling test would carry on with the case,
    // with the failure already recorded.
    ASSERT_TRUE(source.SerializeToMemory(body));
    // Half the serialized length makes the read run out of data partway. The record is then marked
    // damaged and passes no defect here, although an intact filter with everything off passes the
    // same one.
    CMemoryFile file(body.data(), body.size() / 2);
    f.Read(file);
    ASSERT_TRUE(f.IsDamaged());
}

// Rows come in near pairs that differ in one input, so a failure points at one rule. A restriction
// in use with an empty list or empty text fails the defect, whereas a number range with -1 at both
// ends is open and passes.
const PassCase kPassCases[] = {
    {"every restriction off", NoFilter, FullDefect, 0, true, true},
    {"every restriction off, empty defect", NoFilter, PlainDefect, 0, true, true},
    {"number range open at both ends",
     [](CFilterRecord& f) { f.Restrictions().defectNumber = RangeRestriction{1, -1, -1}; },
     FullDefect, 0, true, true},
    {"number range 10 to 11",
     [](CFilterRecord& f) { f.Restrictions().defectNumber = RangeRestriction{1, 10, 11}; },
     FullDefect, 0, true, false},
    {"list in use and empty", [](CFilterRecord& f) { f.Restrictions().product.mode = 1; },
     FullDefect, 0, true, false},
    {"text in use and empty", [](CFilterRecord& f) { f.Restrictions().summary.mode = 1; },
     FullDefect, 0, true, false},
    {"summary without case",
     [](CFilterRecord& f) { f.Restrictions().summary = TextRestriction{1, "ON SAVE"}; },
     FullDefect, 0, true, true},
    {"summary search counts its first 255 bytes",
     [](CFilterRecord& f) {
         // The defect's summary holds 255 characters, so this text of 300 can be found in it only
         // if the search text is cut to 255 first.
         f.Restrictions().summary = TextRestriction{1, std::string(300, 'x')};
     },
     [](CDefectRecord& d) { d.SetSummary(std::string(255, 'x')); }, 0, true, true},
    {"description of the second entry",
     [](CFilterRecord& f) { f.Restrictions().description = TextRestriction{1, "disk is full"}; },
     FullDefect, 0, true, true},
    {"status Open or Closed, a closed defect", [](CFilterRecord& f) { SetIds(f.Restrictions().status, {1, 5}); },
     FullDefect, 0, true, true},
    {"assigned to -1, tested for 7", AssignedToAnyone, AssignedTo7, 7, true, true},
    {"assigned to -1, tested for nobody", AssignedToAnyone, AssignedTo7, 0, true, false},
    {"assigned to -1, tested for 8", AssignedToAnyone, AssignedTo7, 8, true, false},
    {"assigned to -1, unassigned, tested for nobody", AssignedToAnyone, PlainDefect, 0, true,
     false},
    {"found by -1, second entry 7, tested for 7", FoundByAnyone, FullDefect, 7, true, true},
    {"found by -1, entries 9 and 7, tested for 8", FoundByAnyone, FullDefect, 8, true, false},
    {"found by -1, reporter 0, tested for nobody", FoundByAnyone,
     [](CDefectRecord& d) { AddEntry(d, 0); }, 0, true, false},
    {"found by {7}, no entries", [](CFilterRecord& f) { SetIds(f.Restrictions().foundBy, {7}); },
     PlainDefect, 0, true, false},
    {"found-by group {3}, no entries",
     [](CFilterRecord& f) { SetIds(f.Restrictions().foundByGroup, {3}); }, PlainDefect, 0, true,
     false},
    {"found-by group {3}, customer 9 after a missing reporter",
     [](CFilterRecord& f) { SetIds(f.Restrictions().foundByGroup, {3}); },
     [](CDefectRecord& d) { AddEntry(d, 55); AddEntry(d, 9); }, 0, true, true},
    {"found-by group {5}", [](CFilterRecord& f) { SetIds(f.Restrictions().foundByGroup, {5}); },
     FullDefect, 0, true, false},
    {"users only, no entries", [](CFilterRecord& f) { f.Restrictions().customerOrUser.mode = 1; },
     PlainDefect, 0, true, false},
    {"customers only, no entries",
     [](CFilterRecord& f) { f.Restrictions().customerOrUser.mode = 2; }, PlainDefect, 0, true,
     false},
    {"users only, found by customer 9",
     [](CFilterRecord& f) { f.Restrictions().customerOrUser.mode = 1; }, FullDefect, 0, true,
     false},
    {"customers only, found by customer 9",
     [](CFilterRecord& f) { f.Restrictions().customerOrUser.mode = 2; }, FullDefect, 0, true,
     true},
    {"date found from only, no entries", FoundFromOnly, PlainDefect, 0, true, true},
    {"date found thru only, no entries", FoundThruOnly, PlainDefect, 0, true, false},
    {"date closed in use, open defect",
     [](CFilterRecord& f) { f.Restrictions().dateClosed.mode = kDateModeBetween; }, PlainDefect,
     0, true, false},
    {"date closed in use, closed defect",
     [](CFilterRecord& f) { f.Restrictions().dateClosed.mode = kDateModeBetween; }, FullDefect,
     0, true, true},
    {"hours to fix 0 to 2, 2.9 hours", HoursToFix0To2, [](CDefectRecord& d) { AddFix(d, 2.9); },
     0, true, true},
    {"hours to fix 0 to 2, 3.0 hours", HoursToFix0To2, [](CDefectRecord& d) { AddFix(d, 3.0); },
     0, true, false},
    {"hours to fix 0 to 2, no fix", HoursToFix0To2, PlainDefect, 0, true, false},
    {"version found from 2.0: 2.1", VersionFrom2,
     [](CDefectRecord& d) { d.SetVersionFound("2.1"); }, 0, true, true},
    {"version found from 2.0: 1.9", VersionFrom2,
     [](CDefectRecord& d) { d.SetVersionFound("1.9"); }, 0, true, false},
    {"version found from 2.0: 10.0", VersionFrom2,
     [](CDefectRecord& d) { d.SetVersionFound("10.0"); }, 0, true, false},
    {"has attachments, none", [](CFilterRecord& f) { f.Restrictions().hasAttachments.mode = 1; },
     FullDefect, 0, true, false},
    {"has no attachments, one in the second entry",
     [](CFilterRecord& f) { f.Restrictions().hasAttachments.mode = 2; },
     [](CDefectRecord& d) {
         AddEntry(d, 7);
         AddEntry(d, 8);
         // Entries are numbered from 1, so the attachment goes on the second one. Looking at the
         // first entry alone would wrongly report that the defect has none.
         d.GetReportedByEntry(2)->AddAttachment(std::make_unique<CAttachment>());
     },
     0, true, false},
    {"entered from 1950, entered 2001", EnteredFrom1950, EnteredIn2001, 0, true, true},
    {"entered thru 1950, entered 2001", EnteredThru1950, EnteredIn2001, 0, true, false},
    {"entered from 1950, not entered", EnteredFrom1950, PlainDefect, 0, true, true},
    {"entered from 2005, entered 2001", EnteredFrom2005, EnteredIn2001, 0, true, false},
    {"entered from 2005, never resolved", EnteredFrom2005, EnteredIn2001, 0, false, true},
    {"damaged, every restriction off", Damaged, FullDefect, 0, true, false},
};

TEST_F(FilterEvalTest, DefectPassesFilter) {
    for (const PassCase& c : kPassCases) {
        SCOPED_TRACE(c.name);
        // Filter and defect are built anew for each row, so no restriction or event carries over
        // into the next case.
        CFilterRecord filter(&document_);
        c.filter(filter);
        CDefectRecord defect(&document_);
        c.defect(defect);
        // Must follow the filter's set-up, since it works out the bounds from the modes and dates
        // set there.
        if (c.resolve) filter.ResolveDateRestrictions(clock_);
        EXPECT_EQ(filter.DefectPassesFilter(defect, c.userId), c.passes);
    }
}

// ---- Relative dates ---------------------------------------------------------------------------

struct RangeCase {
    const char* name;
    uint32_t now;
    int16_t mode;
    // Selects the named period when mode is 2, from 1 for Today to 11 for Last Year to Date; 12 is
    // out of range and leaves both ends open.
    int16_t when;
    // Used with periodUnit when mode is 3: so many days (1), weeks (2), months (3) or years (4)
    // back from now.
    int16_t lastCount;
    int16_t periodUnit;
    uint32_t start;
    uint32_t end;
};

// An end of a range that sets no limit.
constexpr uint32_t kOpen = kDateNotSet;

// Weeks run from Sunday to Saturday, so this day and the Saturday below are the two edges of one
// week.
const uint32_t kSunday = Date(2001, 4, 1, 9, 30);
const uint32_t kSaturday = Date(2001, 4, 7, 18);
const uint32_t kWednesday = Date(2001, 4, 4, 12);
const uint32_t kMarch15 = Date(2000, 3, 15, 10);
const uint32_t kMarch31 = Date(2001, 3, 31, 8);
const uint32_t kJanuary = Date(2001, 1, 10, 8);

// Periods still running end at the current moment; finished ones end at 23:59:59. Counted periods
// start at midnight: 10 days back from 4 April is 25 March. On 31 March, Last Month to Date aims
// at 31 February, which runs over to 3 March. Starts before 1904 are held there: 6000 weeks are
// 3628800000 seconds, more than the date itself, so the start is 0 instead of wrapping round, and
// 200 years back from 1999 gives 20 June 1904.
const RangeCase kRangeCases[] = {
    {"Today", kWednesday, 2, 1, 1, 1, Date(2001, 4, 4), kWednesday},
    {"This Week on a Sunday", kSunday, 2, 2, 1, 1, Date(2001, 4, 1), kSunday},
    {"This Week on a Saturday", kSaturday, 2, 2, 1, 1, Date(2001, 4, 1), kSaturday},
    {"This Month", kWednesday, 2, 3, 1, 1, Date(2001, 4, 1), kWednesday},
    {"This Year", kWednesday, 2, 4, 1, 1, Date(2001, 1, 1), kWednesday},
    {"Yesterday", kWednesday, 2, 5, 1, 1, Date(2001, 4, 3), Date(2001, 4, 3, 23, 59, 59)},
    {"Last Week", kWednesday, 2, 6, 1, 1, Date(2001, 3, 25), Date(2001, 3, 31, 23, 59, 59)},
    {"Last Week on a Sunday", kSunday, 2, 6, 1, 1, Date(2001, 3, 25),
     Date(2001, 3, 31, 23, 59, 59)},
    {"Last Week to Date on a Wednesday", kWednesday, 2, 7, 1, 1, Date(2001, 3, 25),
     Date(2001, 3, 28, 23, 59, 59)},
    {"Last Month", kWednesday, 2, 8, 1, 1, Date(2001, 3, 1), Date(2001, 3, 31, 23, 59, 59)},
    {"Last Month in January", kJanuary, 2, 8, 1, 1, Date(2000, 12, 1),
     Date(2000, 12, 31, 23, 59, 59)},
    {"Last Month to Date on 31 March", kMarch31, 2, 9, 1, 1, Date(2001, 2, 1),
     Date(2001, 3, 3, 23, 59, 59)},
    {"Last Year", kWednesday, 2, 10, 1, 1, Date(2000, 1, 1), Date(2000, 12, 31, 23, 59, 59)},
    {"Last Year to Date", kWednesday, 2, 11, 1, 1, Date(2000, 1, 1),
     Date(2000, 4, 4, 23, 59, 59)},
    {"when 12", kWednesday, 2, 12, 1, 1, kOpen, kOpen},
    {"the last 10 days", kWednesday, 3, 1, 10, 1, Date(2001, 3, 25), kWednesday},
    {"the last 2 weeks", kWednesday, 3, 1, 2, 2, Date(2001, 3, 21), kWednesday},
    {"the last 6000 weeks", kWednesday, 3, 1, 6000, 2, 0, kWednesday},
    {"the last 9999 days", Date(1910, 1, 1), 3, 1, 9999, 1, 0, Date(1910, 1, 1)},
    {"the last 5 months", kMarch15, 3, 1, 5, 3, Date(1999, 10, 15), kMarch15},
    {"the last 14 months", kMarch15, 3, 1, 14, 3, Date(1999, 1, 15), kMarch15},
    {"the last 12 months", kMarch15, 3, 1, 12, 3, Date(1999, 3, 15), kMarch15},
    {"the last 200 years", Date(1999, 6, 20, 14), 3, 1, 200, 4, Date(1904, 6, 20),
     Date(1999, 6, 20, 14)},
    {"unit 5", kWednesday, 3, 1, 1, 5, kOpen, kOpen},
    {"mode 4", kWednesday, 4, 1, 1, 1, kOpen, kOpen},
    {"mode 0", kWednesday, 0, 1, 1, 1, kOpen, kOpen},
};

TEST_F(FilterEvalTest, ResolveRelativeDateRange) {
    // ClockAt shifts by a fixed number of seconds, so its dates are local dates only while the
    // local zone is UTC.
    ScopedTimeZone utc("UTC");
    for (const RangeCase& c : kRangeCases) {
        SCOPED_TRACE(c.name);
        platform::ManualClock clock = ClockAt(c.now);
        // No row expects 1, so an end that the call leaves unwritten shows up as a failure.
        uint32_t start = 1;
        uint32_t end = 1;
        // 5 and 6 are the fixed bounds, which must be ignored in these modes: modes 0 and 4 give
        // an open range, not 5 to 6.
        ResolveRelativeDateRange(c.mode, start, end, 5, 6, c.when, c.lastCount, c.periodUnit,
                                 clock);
        EXPECT_EQ(start, c.start);
        EXPECT_EQ(end, c.end);
    }
    uint32_t start = 0;
    uint32_t end = 0;
    // In between mode the fixed bounds come back unchanged, the open one included, and the
    // relative settings of 9 have no effect.
    ResolveRelativeDateRange(kDateModeBetween, start, end, Date(1990, 1, 1), kOpen, 9, 9, 9);
    EXPECT_EQ(start, Date(1990, 1, 1));
    EXPECT_EQ(end, kOpen);
}

TEST_F(FilterEvalTest, ResolvesEveryDateRestrictionInUseAtOneMoment) {
    ScopedTimeZone utc("UTC");
    CFilterRecord filter(&document_);
    FilterRestrictions& r = filter.Restrictions();
    // The list is kept by hand: a date restriction added to the filter is covered here only once
    // it is listed.
    DateRestriction* inUse[] = {&r.dateFound,     &r.dateAssigned, &r.dateFixed,
                                &r.dateVerified,  &r.dateEntered,  &r.dateEstimated,
                                &r.dateModified,  &r.dateClosed,   &r.estimatedDate};
    for (DateRestriction* date : inUse) {
        date->mode = kDateModeRelative;
        date->when = static_cast<int16_t>(RelativeDateKind::kLastWeek);
    }
    // Switched off after the loop, so it still has a relative kind set and only its mode keeps it
    // from being resolved.
    r.dateClosed.mode = 0;
    r.dateClosed.resolvedStart = 77;  // off: kept as it was
    platform::ManualClock clock = ClockAt(kWednesday);
    filter.ResolveDateRestrictions(clock);
    for (DateRestriction* date : inUse) {
        // Its bounds are checked separately below, since they must not have been touched.
        if (date == &r.dateClosed) continue;
        EXPECT_EQ(date->resolvedStart, Date(2001, 3, 25));
        EXPECT_EQ(date->resolvedEnd, Date(2001, 3, 31, 23, 59, 59));
    }
    EXPECT_EQ(r.dateClosed.resolvedStart, 77u);
    // Nothing set this end, so it still has the open value it started with.
    EXPECT_EQ(r.dateClosed.resolvedEnd, kOpen);

    // The resolved bounds decide: until the filter is resolved its relative restriction is
    // open; then found on the Saturday of last week passes, on the Sunday after it does not.
    CFilterRecord lastWeekFilter(&document_);
    lastWeekFilter.Restrictions().dateFound.mode = kDateModeRelative;
    lastWeekFilter.Restrictions().dateFound.when =
        static_cast<int16_t>(RelativeDateKind::kLastWeek);
    CDefectRecord lastWeek(&document_);
    // The last second of the range, which shows that the end bound is inclusive; the other defect
    // is found one second later, at midnight.
    AddEntry(lastWeek, 7, Date(2001, 3, 31, 23, 59, 59));
    CDefectRecord thisWeek(&document_);
    AddEntry(thisWeek, 7, Date(2001, 4, 1));
    EXPECT_TRUE(lastWeekFilter.DefectPassesFilter(lastWeek, 0));
    EXPECT_TRUE(lastWeekFilter.DefectPassesFilter(thisWeek, 0));
    // With the clock on Wednesday 4 April, last week becomes 25 to 31 March. The same filter and
    // defects are then tested again, so the changed verdict for the Sunday comes from resolving
    // alone.
    lastWeekFilter.ResolveDateRestrictions(clock);
    EXPECT_TRUE(lastWeekFilter.DefectPassesFilter(lastWeek, 0));
    EXPECT_FALSE(lastWeekFilter.DefectPassesFilter(thisWeek, 0));
}

}  // namespace
