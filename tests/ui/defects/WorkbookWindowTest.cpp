// The workbook on the demo project: the mirror items of the defects assigned to the user (across a
// log-in too), the tasks it lists as they are added, what a double click opens, the tasks it
// deletes and duplicates, and its columns.
#include "ui/lists/TaskListFrame.h"

#include <QApplication>
#include <QTest>

#include <algorithm>

#include <gtest/gtest.h>

#include "fakes/FakeWebServer.h"
#include "records/defects/DefectEvent.h"
#include "records/project/AccessControl.h"
#include "records/project/TaskRecord.h"
#include "records/project/TaskTable.h"
#include "records/project/UserRecord.h"
#include "records/project/UserTable.h"
#include "ui/defects/DefectsFixture.h"
#include "ui/lists/DefectBulkCommands.h"

namespace {

using defects_test::DefectsFixture;
using Notice = fakes::FakeWebSession::NoticeKind;

// Table code that SessionNotices compares with a notice's tableCode, so notices about other tables
// are not counted.
constexpr uint32_t kTask = FourCharCode("task");

// Puts a workbook frame and a fake web session on the fixture's document. The tests change records
// and then call the document's Notify functions, as Assign and AddTask do; what they check
// afterwards is the frame's rows and the notices the session recorded.
class WorkbookWindowTest : public DefectsFixture {
protected:
    void SetUp() override {
        DefectsFixture::SetUp();
        auto session = std::make_unique<fakes::FakeWebSession>(0);
        // The raw pointer is taken before the move, because session is null afterwards. The
        // document holds the session from then on, and session_ only borrows it.
        session_ = session.get();
        Document().AddWebSession(std::move(session));
        frame_ = new CTaskListFrame;
        frame_->Setup(Document(), 0, 0, nullptr);
        frame_->SetTable(&Document().Tasks());
        Document().SetListFrame(ListWindowKind::kWorkbook, frame_);
    }
    void TearDown() override {
        DefectsFixture::TearDown();
        // No event loop runs between tests, so objects the base teardown left to deleteLater would
        // linger. A null receiver delivers the pending deletions of all objects.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    uint32_t Me() { return Document().GetAccessControl()->GetCurrentUser()->Id(); }
    // Finds a user by login name, walking the table's positions, which start at 1. Answers 0 when
    // no login matches; check for it before passing the result to AddTask, which reads 0 as the
    // logged-in user.
    uint32_t UserId(const std::string& login) {
        for (uint32_t i = 1; i <= Document().Users().Count(); ++i) {
            auto* user = static_cast<CUserRecord*>(Document().Users().RecordAt(i));
            std::string name;
            user->GetLoginName(name);
            if (name == login) return user->Id();
        }
        return 0;
    }
    // Appends an assign event, saves the defect, then notifies the document. The ASSERT returns
    // from this helper only: after a failed save the notification is skipped, but the calling test
    // runs on.
    void Assign(CDefectRecord& defect, uint32_t user) {
        uint32_t now = 0;
        GetNowSeconds(&now, clock_);
        defect.AddEvent(std::make_unique<CAssignEvent>(user, now));
        ASSERT_EQ(SaveListedRecord(Document(), defect), dbNoError);
        Document().NotifyDefectChanged(&defect, 0);
    }
    CTaskRecord& AddTask(const std::string& text, uint32_t user = 0,
                         int16_t audience = CTaskRecord::kOwnUserOnly) {
        auto task = std::make_unique<CTaskRecord>(&Document());
        task->SetToDoText(text);
        task->SetUserId(user != 0 ? user : Me());
        task->SetKind(CTaskRecord::kReminder);
        task->SetStatus(CTaskRecord::kOpen);
        task->SetAudience(audience);
        EXPECT_EQ(Document().Tasks().AddRecord(task.get()), dbNoError);
        // The table was given the bare pointer, so the unique_ptr must let go of it; otherwise the
        // record would be destroyed on return while still in the table.
        CTaskRecord* added = task.release();
        Document().NotifyTaskAdded(added);
        return *added;
    }
    size_t SessionNotices(Notice kind, uint32_t table) {
        return std::count_if(session_->notices.begin(), session_->notices.end(),
                             [&](const auto& n) { return n.kind == kind && n.tableCode == table; });
    }

    CTaskListFrame* frame_ = nullptr;
    fakes::FakeWebSession* session_ = nullptr;
};

// Compares addresses, so a different record with the same text does not count as listed.
bool Lists(const CTaskListFrame& frame, const CRecord* record) {
    const std::vector<CRecord*> rows = frame.GetRecords();
    return std::find(rows.begin(), rows.end(), record) != rows.end();
}

TEST_F(WorkbookWindowTest, ADoubleClickOnARowOpensIt) {
    CTaskRecord& task = AddTask("Call back");
    frame_->show();
    CRecordListView* view = frame_->ListView();
    const int row = static_cast<int>(frame_->Collection()->IndexOf(&task));
    // IndexOf counts from 1 while the model counts from 0: the record at index 1 is model row 0,
    // hence row - 1 in the click below.
    ASSERT_GT(row, 0);
    recordWindows_.openedWindows.clear();
    // visualRect answers in viewport coordinates, so the click has to go to the viewport and not
    // to the view itself.
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                       view->visualRect(view->model()->index(row - 1, 2)).center());
    ASSERT_EQ(recordWindows_.openedWindows.size(), 1u);
    const RecordWindowRequest& opened = recordWindows_.openedWindows[0];
    EXPECT_EQ(opened.kind, RecordWindowKind::kTask);
    // The request's position counts from 1 too, so the range is checked before position - 1 is
    // used as an index.
    ASSERT_GE(opened.position, 1);
    ASSERT_LE(opened.position, static_cast<int32_t>(opened.records.size()));
    EXPECT_EQ(opened.records[opened.position - 1], &task);
}

// Tasks added while the workbook is open (by the web, another station, a copy) are listed only
// for whom a fill would list them, at the row a fill would give them.
TEST_F(WorkbookWindowTest, AnAddedTaskIsListedOnlyWhereAFillWouldListIt) {
    const uint32_t bob = UserId("bob");
    ASSERT_NE(bob, 0u);
    const struct {
        const char* what;
        uint32_t user;  // 0: the logged-in user
        int16_t audience;
        bool listed;
    } cases[] = {
        {"bob's private task", bob, CTaskRecord::kOwnUserOnly, false},
        {"bob's shared task", bob, 0, true},
        {"the user's own task", 0, CTaskRecord::kOwnUserOnly, true},
        {"the user's second task, of equal keys", 0, CTaskRecord::kOwnUserOnly, true},
    };
    // The tasks pile up from case to case, so the fourth is added while the third, with equal
    // keys, is already listed.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CTaskRecord& task = AddTask(c.what, c.user, c.audience);
        EXPECT_EQ(Lists(*frame_, &task), c.listed);
        EXPECT_EQ(frame_->ListView()->RowCount(), static_cast<int>(frame_->GetRecords().size()));
        // The rows as the single insertion left them. Setting the table again fills the list anew,
        // and the vectors compare order as well as contents, so a tie placed differently by the
        // fill would fail here.
        const std::vector<CRecord*> rows = frame_->GetRecords();
        frame_->SetTable(&Document().Tasks());
        EXPECT_EQ(frame_->GetRecords(), rows) << "a fill lists them otherwise";
    }
}

// A log-in rebuilds the mirrors of the defects assigned to the new user; the old ones leave the
// open workbook before they are freed.
TEST_F(WorkbookWindowTest, ALogInListsTheNewUsersMirrorsOnly) {
    CDefectRecord& mine = *DefectNumbered(1);
    Assign(mine, Me());
    ASSERT_NE(frame_->FindListedDefectItem(&mine), nullptr);
    const uint32_t alice = UserId("alice");

    ASSERT_EQ(Document().LogIn("alice", "alice"), CAccessControl::kLoggedIn);
    // Looked up by defect, as the old mirror itself may be freed by now and no pointer to it can
    // be used.
    EXPECT_EQ(frame_->FindListedDefectItem(&mine), nullptr);
    // The expected number is counted from the defects themselves, leaving out deleted ones, so it
    // does not depend on the mirrors under test.
    size_t aliceDefects = 0;
    for (uint32_t i = 1; i <= Defects().Count(); ++i) {
        const auto* defect = static_cast<CDefectRecord*>(Defects().RecordAt(i));
        if (!defect->IsDeleted() && defect->GetWorkflow().assignedTo == alice) ++aliceDefects;
    }
    // With no defect of alice's, the loop and the count below would pass on an empty list.
    ASSERT_GT(aliceDefects, 0u);
    size_t mirrors = 0;
    for (CRecord* row : frame_->GetRecords()) {
        auto* task = static_cast<CTaskRecord*>(row);
        if (task->GetKind() != CTaskRecord::kDefectItem) continue;
        ++mirrors;
        EXPECT_EQ(task->GetMirroredDefect()->GetWorkflow().assignedTo, alice);
    }
    EXPECT_EQ(mirrors, aliceDefects);
    EXPECT_EQ(frame_->ListView()->RowCount(), static_cast<int>(frame_->GetRecords().size()));
}

TEST_F(WorkbookWindowTest, TheButtonsShowTheirCommandsIcons) {
    defects_test::ExpectListButtonIcons(*frame_->Pane());
}

TEST_F(WorkbookWindowTest, AMirrorFollowsTheAssignmentToAndFromTheUser) {
    CDefectRecord& defect = *DefectNumbered(1);
    const size_t before = frame_->GetRecords().size();
    Assign(defect, Me());
    CTaskRecord* item = frame_->FindListedDefectItem(&defect);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->GetKind(), CTaskRecord::kDefectItem);
    EXPECT_EQ(frame_->GetRecords().size(), before + 1);
    // At its sorted row.
    const std::vector<CRecord*> rows = frame_->GetRecords();
    // rows was copied before this sort. Had the mirror been inserted at the wrong place, sorting
    // would move it and the two vectors would differ.
    frame_->Collection()->Sort();
    EXPECT_EQ(frame_->GetRecords(), rows);
    EXPECT_EQ(frame_->ListView()->RowCount(), static_cast<int>(rows.size()));

    // Drops the notices of the first assignment, so the counts below cover only the move to bob.
    session_->notices.clear();
    Assign(defect, UserId("bob"));
    // From here on item must not be used; both lookups go by the defect.
    EXPECT_EQ(frame_->FindListedDefectItem(&defect), nullptr);
    EXPECT_EQ(Document().Tasks().FindDefectItem(&defect), nullptr);
    EXPECT_EQ(frame_->GetRecords().size(), before);
    EXPECT_EQ(SessionNotices(Notice::kDeleted, kTask), 1u);
    EXPECT_EQ(SessionNotices(Notice::kChanged, kTask), 0u);
}

TEST_F(WorkbookWindowTest, DeletingATaskAndAMirrorDeletesOnlyTheTask) {
    CDefectRecord& defect = *DefectNumbered(2);
    Assign(defect, Me());
    CTaskRecord& task = AddTask("Write the notes");
    CTaskRecord* item = frame_->FindListedDefectItem(&defect);
    ASSERT_NE(item, nullptr);
    frame_->SelectRecords(std::vector<CRecord*>{&task, item}, false);
    // Two answers are scripted because a mixed selection prompts twice: first the notice about
    // defects, then the confirmation.
    prompts_.Expect(platform::PromptAnswer::Ok).Expect(platform::PromptAnswer::Ok);
    frame_->DeleteItems();
    ASSERT_EQ(prompts_.Shown().size(), 2u);
    EXPECT_EQ(prompts_.Shown()[0].text,
              "One or more tasks will not be deleted because they are defects. You must delete "
              "defects from the defect list window.");
    EXPECT_EQ(prompts_.Shown()[1].text,
              "Are you sure that you want to delete the selected items(s)? There is no undo available.");
    // The deleted task is only marked, so its reference can still be read although its row is
    // gone.
    EXPECT_TRUE(task.IsDeleted());
    const std::vector<CRecord*> rows = frame_->GetRecords();
    EXPECT_EQ(std::find(rows.begin(), rows.end(), &task), rows.end());
    EXPECT_NE(std::find(rows.begin(), rows.end(), item), rows.end());
    EXPECT_FALSE(defect.IsDeleted());
}

TEST_F(WorkbookWindowTest, DuplicateWithNothingSelectedDoesNothingAndDoneHeadsStatus) {
    platform::CCmdUI update(CRecordListFrame::kDuplicateCommand);
    // With a CCmdUI the frame reports the command's state; with nullptr, as below, it runs the
    // command. Duplicate stays enabled without a selection, so running it must cope with an empty
    // one.
    ASSERT_TRUE(frame_->OnCmdMsg(CRecordListFrame::kDuplicateCommand, &update));
    EXPECT_TRUE(update.IsEnabled());
    const uint32_t tasks = Document().Tasks().Count();
    frame_->OnCmdMsg(CRecordListFrame::kDuplicateCommand, nullptr);
    EXPECT_EQ(Document().Tasks().Count(), tasks);
    EXPECT_TRUE(prompts_.Shown().empty());

    CRecordListView* view = frame_->ListView();
    ASSERT_TRUE(view->SetColumn(3, 1));
    EXPECT_EQ(view->GetColumn(3)->caption, "Status");
    EXPECT_EQ(view->GetColumn(3)->fieldId, 1);

    // A copy of a real task is stored and listed.
    CTaskRecord& task = AddTask("Call back");
    frame_->SelectRecords(std::vector<CRecord*>{&task}, false);
    frame_->DuplicateItems();
    // tasks was counted before AddTask: one more for the added task and one for its copy.
    EXPECT_EQ(Document().Tasks().Count(), tasks + 2);
    size_t copies = 0;
    for (CRecord* row : frame_->GetRecords()) {
        auto* listed = static_cast<CTaskRecord*>(row);
        std::string text;
        // Field 4 gives the to-do text, by which the original and its copy are both recognised,
        // hence two matches.
        listed->GetFieldText(4, text, nullptr);
        copies += text == "Call back" ? 1 : 0;
    }
    EXPECT_EQ(copies, 2u);
}

}  // namespace
