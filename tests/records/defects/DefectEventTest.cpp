#include "records/defects/DefectEvent.h"

#include <gtest/gtest.h>

TEST(DefectEventTest, EveryStoredTypeCodeBuildsItsKind) {
    for (int16_t type = kEventAssign; type <= kEventReleaseNotes; ++type) {
        std::unique_ptr<CDefectEvent> event = CreateDefectEvent(type);
        ASSERT_NE(event, nullptr);
        EXPECT_EQ(event->GetType(), type);
    }
}
