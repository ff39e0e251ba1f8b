// What a failed allocation leaves of a defect's history when an import files a line into it:
// every allocation of the filing fails in turn, and the history stays as it was or takes the
// line whole. The history was once taken out of the defect and handed back, so that a failure
// in between lost it, and the next save stored the defect without one.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "exchange/text/LineHistory.h"
#include "fakes/FakeDBDoc.h"
#include "records/defects/DefectEvent.h"
#include "records/defects/DefectRecord.h"
#include "support/alloc/AllocationCount.h"

namespace {

constexpr uint32_t kDay = 86400;
constexpr uint32_t kStart = 0xB0000000u;

std::unique_ptr<CDefectRecord> DefectWithHistory(IDBDoc* document) {
    auto defect = std::make_unique<CDefectRecord>(document);
    defect->SetSummary("Saving an empty invoice loses it");
    defect->AddEvent(std::make_unique<CAssignEvent>(6, kStart, "Please look at this."));
    defect->AddEvent(std::make_unique<CCommentEvent>(6, kStart + kDay, "Seen it, looking."));
    defect->AddEvent(std::make_unique<CFixEvent>(6, kStart + 2 * kDay, "Fixed the save.", 2.5, 0, 1, 4, "1.6.1"));
    return defect;
}

// One line's events: a comment of the fix's day and a close two days later; with status, the
// line also names the state it ends in, which sends the filing through its search.
LineEvents Line(int16_t status) {
    LineEvents line;
    line.comment = std::make_unique<CCommentEvent>(7, kStart + 2 * kDay, "Checked on the test server.");
    line.close = std::make_unique<CCloseEvent>();
    line.close->SetUser(7);
    line.close->SetDate(kStart + 4 * kDay);
    line.status = status;
    return line;
}

std::vector<uint8_t> StreamOf(CDefectRecord& defect) {
    std::vector<uint8_t> stream;
    EXPECT_TRUE(defect.SerializeToMemory(stream));
    return stream;
}

TEST(LineHistoryAllocTest, AFailedAllocationLeavesTheHistoryAsItWasOrTakesTheLineWhole) {
    fakes::FakeDBDoc document;
    for (const int16_t status : {int16_t(0), int16_t(kStateClosed), int16_t(kStateReopened)}) {
        SCOPED_TRACE("status " + std::to_string(status));
        // The control: no allocation fails.
        auto control = DefectWithHistory(&document);
        const std::vector<uint8_t> before = StreamOf(*control);
        LineEvents controlLine = Line(status);
        uint64_t made = 0;
        {
            AllocationCount count;
            FileLineHistory(*control, controlLine);
            made = count.Made();
        }
        ASSERT_GT(control->GetEventCount(), 3u);
        const std::vector<uint8_t> filed = StreamOf(*control);
        ASSERT_GT(made, 0u);

        for (uint64_t k = 0; k <= made; ++k) {
            SCOPED_TRACE("allocation " + std::to_string(k) + " of " + std::to_string(made) + " fails");
            auto defect = DefectWithHistory(&document);
            LineEvents line = Line(status);
            bool failed = false;
            bool threw = false;
            {
                AllocationFailure failure(k);
                try {
                    FileLineHistory(*defect, line);
                } catch (...) {
                    threw = true;
                }
                failed = failure.Failed();
            }
            // A failure the filing gets round (a sort that does without its buffer) files the
            // line whole; one thrown on leaves the history as it was.
            EXPECT_EQ(failed, k < made);
            if (!failed) EXPECT_FALSE(threw);
            EXPECT_EQ(StreamOf(*defect), threw ? before : filed);
        }
    }
}

}  // namespace
