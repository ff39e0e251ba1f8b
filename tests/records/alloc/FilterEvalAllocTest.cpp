// Evaluating a filter is the inner loop of every defect list: it must allocate nothing per defect.
// This program replaces the global allocation functions to count (support/alloc).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/alloc/AllocationCount.h"
#include "tests/records/project/FilterEvalSupport.h"

namespace {

using namespace filtereval;

TEST_F(FilterEvalTest, TestingAllocatesNothing) {
    {
        // The counter is first tried on one known allocation. Without that, the zero expected at
        // the end would also come from a program whose allocations are not being counted at all.
        AllocationCount count;
        delete new int(1);
        ASSERT_EQ(count.Made(), 1u) << "the counter does not see allocations";
    }
    CFilterRecord filter(&document_);
    FilterRestrictions& r = filter.Restrictions();
    r.defectNumber = RangeRestriction{1, 1, 100};
    r.summary = TextRestriction{1, std::string(300, 'c')};
    r.description = TextRestriction{1, "full"};
    r.reference = TextRestriction{1, "ref"};
    SetIds(r.status, {1, 5, 6});
    SetIds(r.foundBy, {8, -1});
    SetIds(r.enteredBy, {-1});
    SetIds(r.closedBy, {8});
    SetIds(r.foundByGroup, {4, 3});
    r.customerOrUser.mode = 2;
    r.versionFound = VersionRestriction{1, "1.0", "9.9"};
    r.dateFound.mode = kDateModeLastPeriods;
    r.dateFound.lastCount = 10;
    r.dateFound.periodUnit = kPeriodYears;
    r.dateClosed.mode = kDateModeBetween;
    r.hoursToFix = RangeRestriction{1, 0, 10};
    r.hasAttachments.mode = 2;
    // The date restrictions are resolved once, before counting starts, so work done here is kept
    // out of the figure for the evaluation itself.
    filter.ResolveDateRestrictions(clock_);

    std::vector<std::unique_ptr<CDefectRecord>> defects;
    for (int i = 0; i < 3; ++i) {
        defects.push_back(std::make_unique<CDefectRecord>(&document_));
        FullDefect(*defects.back());
    }
    defects[1]->SetSummary(std::string(255, 'C'));
    PlainDefect(*defects[2]);

    int passed = 0;
    // Counting starts only when the filter and the three defects are complete, so what is measured
    // is the 300 calls below and nothing of their setup.
    AllocationCount count;
    for (int round = 0; round < 100; ++round) {
        for (const auto& defect : defects) {
            if (filter.DefectPassesFilter(*defect, 7)) ++passed;
        }
    }
    EXPECT_EQ(count.Made(), 0u);
    // Three defects in 100 rounds make 300 calls, and 100 passes is one defect a round. The loop
    // therefore covers evaluations that pass as well as ones that fail.
    EXPECT_EQ(passed, 100);  // the long summary passes every other restriction too
}

}  // namespace
