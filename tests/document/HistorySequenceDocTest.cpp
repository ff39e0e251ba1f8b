// A defect's history in a shared project file: every short history, stored at one station, reads
// back the same at another station and after the project is opened again, and an event of today
// that the other station adds lands last there, here and in the file.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "StationFixture.h"
#include "support/HistoryTable.h"

namespace {

using namespace station_fixture;
using namespace historytable;

class HistorySequenceDocTest : public StationFixture {
protected:
    // Every defect of a document's table, as it shows, by id.
    static std::map<uint32_t, std::string> ShownIn(CDBDoc& document,
                                                   const std::map<uint32_t, std::string>& ids) {
        std::map<uint32_t, std::string> shown;
        for (const auto& [id, expected] : ids) {
            auto* defect = dynamic_cast<CDefectRecord*>(document.Defects().FindById(id));
            shown[id] = defect != nullptr ? Shown(*defect) : "missing";
        }
        return shown;
    }
};

TEST_F(HistorySequenceDocTest, EveryShortHistoryReadsBackAsMadeAtAnotherStationAndWhenReopened) {
    MakeProject(1);
    std::map<uint32_t, std::string> made;
    std::map<uint32_t, std::string> described;
    for (int length = 1; length <= 3; ++length) {
        for (uint64_t n = 0; n < Count(length); ++n) {
            const std::vector<Step> steps = Decode(n, length);
            auto* defect = new CDefectRecord(&Doc());
            defect->SetSummary(Describe(steps));
            for (size_t i = 0; i < steps.size(); ++i) defect->AddEvent(Make(steps[i], i));
            ASSERT_EQ(Doc().Defects().AddRecord(defect), dbNoError);
            made[defect->Id()] = Shown(*defect);
            described[defect->Id()] = Describe(steps);
        }
    }

    CDBDoc& bob = OtherStation("bob");
    const std::map<uint32_t, std::string> atBob = ShownIn(bob, made);
    for (const auto& [id, shown] : made) {
        ASSERT_EQ(atBob.at(id), shown) << described[id];
    }

    // Bob assigns every history of up to two events today: the assignment lands last and holds.
    const uint32_t today = DateOf(kToday, 8);
    std::map<uint32_t, std::string> assigned = made;
    for (auto& [id, shown] : assigned) {
        auto* defect = dynamic_cast<CDefectRecord*>(bob.Defects().FindById(id));
        ASSERT_NE(defect, nullptr);
        if (defect->GetEventCount() > 2) continue;
        defect->AddEvent(std::make_unique<CAssignEvent>(bobId_, today));
        const uint32_t count = defect->GetEventCount();
        ASSERT_EQ(defect->GetEvent(count)->GetDate(), today) << described[id];
        ASSERT_EQ(defect->GetWorkflow().assignedTo, bobId_) << described[id];
        ASSERT_EQ(bob.Defects().UpdateRecord(defect), dbNoError);
        ASSERT_EQ(bob.PostRecordChange(kRecordChangedMessage, kDfct, id), dbNoError);
        shown = Shown(*defect);
    }

    Doc().CheckForUpdates();
    const std::map<uint32_t, std::string> here = ShownIn(Doc(), assigned);
    for (const auto& [id, shown] : assigned) ASSERT_EQ(here.at(id), shown) << described[id];

    other_.reset();
    document_.reset();
    CDBDoc reopened(clock_);
    ASSERT_EQ(reopened.AttachFile(path_), dbNoError);
    reopened.Defects().LoadAll(true);
    const std::map<uint32_t, std::string> again = ShownIn(reopened, assigned);
    for (const auto& [id, shown] : assigned) ASSERT_EQ(again.at(id), shown) << described[id];
}

}  // namespace
