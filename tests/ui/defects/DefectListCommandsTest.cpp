// The project's list commands for the defect list and the workbook, through the program's list
// windows in a main client area.
#include <algorithm>
#include <vector>

#include <QApplication>
#include <QMdiArea>

#include <gtest/gtest.h>

#include "core/store/RecordStore.h"
#include "fakes/FakeKeyState.h"
#include "platform/KeyState.h"
#include "platform/qt/MainClient.h"
#include "records/project/AccessControl.h"
#include "records/project/UserGroupRecord.h"
#include "records/project/UserRecord.h"
#include "records/project/UserTable.h"
#include "ui/defects/DefectsFixture.h"
#include "ui/lists/DefectListFrame.h"
#include "ui/lists/ListWindows.h"
#include "ui/lists/TaskListFrame.h"

namespace {

using defects_test::DefectsFixture;

constexpr uint32_t kDfct = FourCharCode("dfct");

class DefectListCommandsTest : public DefectsFixture {
protected:
    void SetUp() override {
        area_.show();
        platform::SetMainClient(&area_);
        listWindows_.SetProgramMakers();
        Services().listWindows = &listWindows_;
        DefectsFixture::SetUp();
    }
    void TearDown() override {
        DefectsFixture::TearDown();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        platform::SetMainClient(nullptr);
        platform::SetKeyState(nullptr);
    }
    bool Enabled(uint32_t id) {
        for (const CDBDoc::Command& command : CDBDoc::Commands()) {
            if (command.id == id) return (Document().*command.enabled)();
        }
        ADD_FAILURE() << "no command " << id;
        return false;
    }
    void Run(uint32_t id) {
        for (const CDBDoc::Command& command : CDBDoc::Commands()) {
            if (command.id == id) (Document().*command.handler)();
        }
    }
    // alice logs in, her group denying the right to view defects.
    void LogInWithoutViewingDefects() {
        CUserGroupRecord* developers = nullptr;
        for (uint32_t i = 1; i <= Document().Users().Count(); ++i) {
            auto* user = static_cast<CUserRecord*>(Document().Users().RecordAt(i));
            std::string login;
            user->GetLoginName(login);
            if (login == "alice") developers = user->GetGroupRecord();
        }
        ASSERT_NE(developers, nullptr);
        const int32_t right = kRightViewDefects;
        developers->GetDisabledRights().InsertAt(1, CDynamicArray::kEndIndex, &right);
        ASSERT_EQ(Document().LogIn("alice", "alice"), 0);
        ASSERT_FALSE(Document().GetAccessControl()->IsAllowed(kRightViewDefects));
    }

    QMdiArea area_;
    CListWindows listWindows_;
    fakes::FakeKeyState keys_;
};

TEST_F(DefectListCommandsTest, TheProjectOpensWithItsDefectListAndTheCommandsFollowTheRight) {
    // The project opened with its defect list shown and listing every defect.
    auto* list = dynamic_cast<CDefectListFrame*>(Document().GetListFrame(ListWindowKind::kDefects));
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->IsVisible());
    EXPECT_EQ(list->GetRecords().size(), LiveDefectCount());
    EXPECT_TRUE(Enabled(32820));
    EXPECT_TRUE(Enabled(32835));

    LogInWithoutViewingDefects();
    EXPECT_FALSE(Enabled(32835));
    EXPECT_TRUE(Enabled(32820));
    Run(32820);
    EXPECT_EQ(Document().GetListFrame(ListWindowKind::kDefects), list);
    EXPECT_FALSE(list->IsVisible());

    // The workbook opens for every user, by either command.
    EXPECT_TRUE(Enabled(32819));
    EXPECT_TRUE(Enabled(32841));
    Run(32841);
    auto* workbook = dynamic_cast<CTaskListFrame*>(Document().GetListFrame(ListWindowKind::kWorkbook));
    ASSERT_NE(workbook, nullptr);
    EXPECT_TRUE(workbook->IsVisible());
    EXPECT_EQ(workbook->windowTitle().toStdString().rfind("Workbook - (", 0), 0u);
}

TEST_F(DefectListCommandsTest, TheDefectListCommandWithShiftHeldListsTheDeletedDefects) {
    auto* list = dynamic_cast<CDefectListFrame*>(Document().GetListFrame(ListWindowKind::kDefects));
    ASSERT_NE(list, nullptr);
    const uint32_t live = LiveDefectCount();
    CDefectRecord* deleted = DefectNumbered(2);
    ASSERT_NE(deleted, nullptr);
    deleted->SetDeleted(true);
    list->Refresh(true);
    ASSERT_EQ(list->GetRecords().size(), live - 1);

    platform::SetKeyState(&keys_);
    // Without Shift either command only brings the list forward.
    for (uint32_t id : {32820u, 32835u}) {
        Run(id);
        EXPECT_EQ(list->GetRecords().size(), live - 1) << id;
    }
    EXPECT_TRUE(prompts_.Shown().empty());

    keys_.shift = true;
    prompts_.Expect(platform::PromptAnswer::Ok);
    Run(32835);
    ASSERT_EQ(prompts_.Shown().size(), 1u);
    EXPECT_EQ(prompts_.Shown()[0].text, "Defects marked for deletion will appear in the defect list.");
    EXPECT_EQ(list->GetRecords().size(), live);
    EXPECT_FALSE(deleted->IsDeleted());

    // A user who may not see defects gets the list hidden and no message, Shift or not.
    deleted->SetDeleted(true);
    list->Refresh(true);
    LogInWithoutViewingDefects();
    Run(32820);
    EXPECT_FALSE(list->IsVisible());
    EXPECT_EQ(prompts_.Shown().size(), 1u);
    EXPECT_TRUE(deleted->IsDeleted());
}

// Either defect list command with Shift held, whether the list is open or not: a defect marked
// deleted on disk comes back into the list through the document and the real list frame, and
// the next save stores it undeleted.
TEST_F(DefectListCommandsTest, ShiftWithEitherCommandRecoversDefectsDeletedOnDisk) {
    struct Case {
        uint32_t command;
        int32_t number;
        bool closedFirst;
    };
    const Case cases[] = {{32820, 3, false}, {32835, 4, true}, {32820, 5, true}};
    platform::SetKeyState(&keys_);
    size_t messages = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.command << " defect " << c.number);
        CDefectRecord* defect = DefectNumbered(c.number);
        ASSERT_NE(defect, nullptr);
        // Deleted as the Delete command deletes: marked on disk, then announced.
        ASSERT_EQ(Defects().DeleteRecord(defect, true), dbNoError);
        Document().NotifyRecordDeleted(kDfct, defect);
        auto* list = dynamic_cast<CDefectListFrame*>(Document().GetListFrame(ListWindowKind::kDefects));
        ASSERT_NE(list, nullptr);
        const std::vector<CRecord*> before = list->GetRecords();
        ASSERT_EQ(std::count(before.begin(), before.end(), defect), 0);
        if (c.closedFirst) {
            list->Close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            ASSERT_EQ(Document().GetListFrame(ListWindowKind::kDefects), nullptr);
        }

        keys_.shift = true;
        prompts_.Expect(platform::PromptAnswer::Ok);
        Run(c.command);
        keys_.shift = false;

        ++messages;
        ASSERT_EQ(prompts_.Shown().size(), messages);
        EXPECT_EQ(prompts_.Shown().back().text,
                  "Defects marked for deletion will appear in the defect list.");
        list = dynamic_cast<CDefectListFrame*>(Document().GetListFrame(ListWindowKind::kDefects));
        ASSERT_NE(list, nullptr);
        EXPECT_TRUE(list->IsVisible());
        const std::vector<CRecord*> after = list->GetRecords();
        EXPECT_EQ(std::count(after.begin(), after.end(), defect), 1);
        EXPECT_EQ(after.size(), LiveDefectCount());
        EXPECT_FALSE(defect->IsDeleted());

        // Only in memory until the defect is saved again.
        std::vector<uint8_t> body;
        ASSERT_EQ(Document().GetRecordStore()->ReadRecord(kDfct, defect->Id(), body), dbNoError);
        EXPECT_TRUE(CDefectRecord(body.data(), body.size(), &Document()).IsDeleted());
        ASSERT_EQ(Defects().UpdateRecord(defect), dbNoError);
        ASSERT_EQ(Document().GetRecordStore()->ReadRecord(kDfct, defect->Id(), body), dbNoError);
        EXPECT_FALSE(CDefectRecord(body.data(), body.size(), &Document()).IsDeleted());
    }
}

}  // namespace
