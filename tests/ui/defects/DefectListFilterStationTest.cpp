// The filter a user chooses in the defect list is the user's own setting, stored in the user's
// record: another station that stores the user later (alice renaming demo) must not undo it.
#include "ui/lists/DefectListFrame.h"

#include <QCoreApplication>
#include <QEvent>

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "core/store/RecordStore.h"
#include "records/project/FilterRecord.h"
#include "records/project/FilterTable.h"
#include "records/project/UserRecord.h"
#include "records/project/UserTable.h"
#include "ui/defects/DefectsFixture.h"
#include "ui/records/FilterPopup.h"

namespace {

using defects_test::DefectsFixture;

class DefectListFilterStationTest : public DefectsFixture {
protected:
    void TearDown() override {
        DefectsFixture::TearDown();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The id the next message will get. Posting a message uses up an id, so the difference between
    // two readings is the number posted in between.
    uint32_t NextMessageId() {
        TableEntry entry;
        EXPECT_EQ(Document().GetRecordStore()->GetTableEntry(FourCharCode("msgs"), entry), 0);
        return entry.nextId;
    }
};

TEST_F(DefectListFilterStationTest, AFilterChosenInTheListSurvivesAnotherStationsStoreOfTheUser) {
    auto filter = std::make_unique<CFilterRecord>(&Document());
    filter->SetName("Mine");
    filter->SetSharing(CFilterRecord::kSharingPublic);
    // The pointer is released only once the add has succeeded; if the assertion fails, filter
    // still owns the record and frees it.
    ASSERT_EQ(Document().Filters().AddRecord(filter.get()), dbNoError);
    CFilterRecord* mine = filter.release();
    Document().NotifyFilterAdded(mine);
    // A second document on the same project file plays the other station, with its own copy of
    // each record.
    CDBDoc alice(clock_);
    ASSERT_TRUE(alice.OpenProject(path_, "alice", "alice"));
    alice.CheckForUpdates();

    auto* frame = new CDefectListFrame;
    frame->Setup(Document(), 201, 128, nullptr);
    frame->SetTable(&Defects());
    Document().SetListFrame(ListWindowKind::kDefects, frame);
    // Read after the window is set up, so that only the choice itself is counted.
    const uint32_t messages = NextMessageId();
    CFilterPopup* choice = frame->Pane()->FilterChoice();
    choice->SelectRecordId(mine->Id());
    // Selecting an entry in code does not emit activated, which a combo box sends only for a
    // user's pick, so the test emits it.
    emit choice->activated(choice->currentIndex());
    ASSERT_EQ(frame->CurrentFilterId(), mine->Id());
    EXPECT_EQ(NextMessageId(), messages + 1) << "the user's record, posted once";

    // alice's station looks at the file, then renames demo as it holds demo.
    alice.CheckForUpdates();
    CUserRecord* there = alice.Users().FindByLoginName("demo");
    ASSERT_NE(there, nullptr);
    there->SetLastName("Renamed");
    // The whole user record is stored from alice's copy, the filter setting with it; the message
    // then announces the change to the other station.
    ASSERT_EQ(alice.Users().UpdateRecord(there), dbNoError);
    ASSERT_EQ(alice.PostRecordChange(kRecordChangedMessage, FourCharCode("user"), there->Id()),
              dbNoError);
    Document().CheckForUpdates();

    CUserRecord* own = Document().Users().FindByLoginName("demo");
    std::string last;
    own->GetLastName(last);
    // The new name proves that alice's version of the record was read back, so the filter id
    // checked next is the one that came through her store.
    EXPECT_EQ(last, "Renamed");
    EXPECT_EQ(own->GetDefectFilterId(), mine->Id());
    alice.Close();
}

}  // namespace
