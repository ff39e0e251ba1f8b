// The periodic change check loads only the ids the file's index holds: a damaged directory entry
// whose next id is absurd costs one walk of the index, not four billion tries. The test asserts
// no time; its ctest entry ChangeCheckIdsTest (tests/CMakeLists.txt) has a TIMEOUT of 120 s, which
// ends a check that tries every id (minutes).
#include <gtest/gtest.h>

#include <cstdint>

#include "StationFixture.h"

namespace {

using namespace station_fixture;

constexpr uint32_t kAbsurdNextId = 0xFFFFFFF0u;

class ChangeCheckIdsTest : public StationFixture {
protected:
    uint32_t SnapshotNextId(uint32_t code) {
        for (const TableEntry& entry : Doc().DirectorySnapshot().entries) {
            if (entry.code == code) return entry.nextId;
        }
        return 0;
    }
};

TEST_F(ChangeCheckIdsTest, AnAbsurdNextIdLoadsOnlyTheIndexedRecordsOnce) {
    MakeProject(1);
    for (int n = 1; n <= 10; ++n) ASSERT_NE(AddDefect(Doc(), "Here", 0), nullptr);
    Doc().CheckForUpdates();  // the snapshot takes this station's own adds
    ASSERT_EQ(Doc().Defects().Count(), 10u);

    CDBDoc& bob = OtherStation("bob");
    for (uint32_t id = 11; id <= 13; ++id) {
        CDefectRecord* defect = AddDefect(bob, "Bob's", 0);
        ASSERT_NE(defect, nullptr);
        ASSERT_EQ(defect->Id(), id);
    }
    // The directory entry's next id damaged: far above every indexed id.
    CRecordStore& store = *bob.GetRecordStore();
    {
        CExclusiveAccess access(store, true);
        ASSERT_EQ(access.Status(), dbNoError);
        CTableIndex* table = store.FindTable(kDfct);
        ASSERT_NE(table, nullptr);
        ASSERT_EQ(table->ReadEntry(), dbNoError);
        table->Entry().nextId = kAbsurdNextId;
        ASSERT_EQ(table->WriteEntry(), dbNoError);
        ASSERT_EQ(access.End(false), dbNoError);
    }

    Doc().CheckForUpdates();
    EXPECT_EQ(Doc().Defects().Count(), 13u);
    for (uint32_t id = 11; id <= 13; ++id) EXPECT_NE(Doc().Defects().FindById(id), nullptr) << id;
    EXPECT_EQ(SnapshotNextId(kDfct), kAbsurdNextId);

    // Another change of the file: the defects' range is looked at no more.
    ASSERT_NE(AddFilter(bob, "Bob's filter"), nullptr);
    Doc().CheckForUpdates();
    EXPECT_EQ(Doc().Defects().Count(), 13u);
    EXPECT_EQ(SnapshotNextId(kDfct), kAbsurdNextId);
}

}  // namespace
