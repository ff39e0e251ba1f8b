// The edits of a defect's history that the web's save and its removal of an event make work in
// place and allocate nothing, so that no failed allocation can leave the defect without the
// history it had; handing a history back whole could.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "fakes/FakeDBDoc.h"
#include "records/defects/DefectEvent.h"
#include "records/defects/DefectRecord.h"
#include "support/alloc/AllocationCount.h"

namespace {

std::unique_ptr<CDefectRecord> DefectWithHistory(IDBDoc* document) {
    auto defect = std::make_unique<CDefectRecord>(document);
    defect->AddEvent(std::make_unique<CAssignEvent>(6, 0xB0001000u, "Please look at this."));
    defect->AddEvent(std::make_unique<CFixEvent>(6, 0xB0003000u, "Fixed the save.", 2.5, 0, 1, 4, "1.6.1"));
    defect->AddEvent(std::make_unique<CCommentEvent>(6, 0xB0004000u, "Seen it."));
    return defect;
}

TEST(HistoryEditAllocTest, RebuildingAndRemovingAnEventAllocateNothing) {
    fakes::FakeDBDoc document;
    auto defect = DefectWithHistory(&document);
    const CDefectEvent* fix = defect->GetEvent(2);
    {
        AllocationCount count;
        defect->RebuildFromHistory();
        EXPECT_EQ(count.Made(), 0u);
    }
    EXPECT_EQ(defect->GetState(), kStateFixed);
    {
        AllocationCount count;
        defect->RemoveEvent(fix);
        EXPECT_EQ(count.Made(), 0u);
    }
    ASSERT_EQ(defect->GetEventCount(), 2u);
    EXPECT_EQ(defect->GetEvent(1)->GetType(), kEventAssign);
    EXPECT_EQ(defect->GetEvent(2)->GetType(), kEventComment);
    EXPECT_EQ(defect->GetState(), kStateOpen);
}

}  // namespace
