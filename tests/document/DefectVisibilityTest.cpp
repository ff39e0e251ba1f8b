// What a user's group lets the user see of defects, the one test the web's lists and pages and the
// customer window's history share: nobody sees anything, a deleted defect is seen by none, a
// group kept to its own defects sees only those its member found first.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "StationFixture.h"
#include "records/defects/DefectTable.h"
#include "records/defects/ReportedByEntry.h"
#include "records/project/UserGroupRecord.h"
#include "records/project/UserGroupTable.h"

namespace {

using namespace station_fixture;

class DefectVisibilityTest : public StationFixture {
protected:
    CDefectRecord* Found(uint32_t finder, bool deleted) {
        auto defect = std::make_unique<CDefectRecord>(document_.get());
        auto entry = std::make_unique<CReportedByEntry>(document_.get());
        entry->SetReporter(finder);
        EXPECT_TRUE(defect->AddReportedByEntry(std::move(entry)));
        defect->UpdateFoundBySummary();
        defect->SetDeleted(deleted);
        EXPECT_EQ(Doc().Defects().AddRecord(defect.get()), dbNoError);
        return defect.release();
    }
    CUserRecord* Person(uint32_t id) { return static_cast<CUserRecord*>(Doc().Users().FindById(id)); }
};

TEST_F(DefectVisibilityTest, OwnDefectsOnlyDeletedAndNobodyTable) {
    MakeProject(1);
    auto group = std::make_unique<CUserGroupRecord>(document_.get());
    group->SetName("Own only");
    group->SetLimitedToOwnDefects(true);
    ASSERT_EQ(Doc().UserGroups().AddRecord(group.get()), dbNoError);
    CUserGroupRecord* ownOnly = group.release();
    Person(bobId_)->SetGroupId(ownOnly->Id());

    CDefectRecord* bobs = Found(bobId_, false);
    CDefectRecord* carls = Found(carlId_, false);
    CDefectRecord* gone = Found(bobId_, true);
    const struct {
        CUserRecord* viewer;
        CDefectRecord* defect;
        bool seen;
    } cases[] = {
        {Person(bobId_), bobs, true},   {Person(bobId_), carls, false},
        {Person(bobId_), gone, false},  {Person(carlId_), carls, true},
        {Person(carlId_), bobs, true},  {Person(carlId_), gone, false},
        {nullptr, bobs, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DefectVisibility(c.viewer, clock_).Passes(*c.defect), c.seen)
            << (c.viewer != nullptr ? c.viewer->Id() : 0) << " " << c.defect->Id();
    }
    std::vector<CDefectRecord*> kept = {gone, carls, nullptr, bobs};
    DefectVisibility(Person(bobId_), clock_).KeepVisible(kept);
    EXPECT_EQ(kept, std::vector<CDefectRecord*>{bobs});
}

}  // namespace
