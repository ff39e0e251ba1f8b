// The to-do window over a copy of the demo project: a new task's defaults and title, titles by
// kind, the refusals of an empty text, the status a save stores, the user a task is given, view
// mode, a refused write, the message other stations read, and New > To Do Task.
#include <string>
#include <vector>

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

#include "document/DBDoc.h"
#include "core/containers/Dates.h"
#include "fakes/FakeListWindows.h"
#include "records/project/TaskRecord.h"
#include "records/project/TaskTable.h"
#include "ui/framework/DateEdit.h"
#include "ui/records/TaskForm.h"
#include "StationWindowsFixture.h"

namespace {

// Drives the to-do window through its widgets and compares three places: the open form, the task's
// bytes in the project file, and the messages a second station reads. Most tests seed tasks with
// AddTask, open them with OpenTask, act through the form's OnOK, OnNext or OnCancel, and read the
// result back with StoredTask, so a change that reached memory alone does not pass. Where messages
// are counted after an edit, AliceReads is called once beforehand and its result dropped. Prompts
// need a scripted answer before the call that raises them. The last test stands outside the
// fixture and builds its own single-user project.
constexpr uint32_t kTask = FourCharCode("task");

class TaskWindowTest : public StationWindowsFixture {
protected:
    // A stored to-do item of demo's with that status.
    CTaskRecord* AddTask(const char* text, int16_t status, int16_t kind = CTaskRecord::kReminder) {
        // The fields are filled in before AddRecord, so the bytes written by the add already carry
        // them and StoredTask can be compared without a second save.
        auto* task = static_cast<CTaskRecord*>(Doc().Tasks().CreateRecord());
        task->SetToDoText(text);
        task->SetStatus(status);
        task->SetKind(kind);
        task->SetUserId(demo_.User("demo")->Id());
        // EXPECT rather than ASSERT, because a googletest ASSERT returns without a value and
        // cannot be used in a function that returns a pointer.
        EXPECT_EQ(Doc().Tasks().AddRecord(task), dbNoError);
        return task;
    }
    // The kind matters for add windows, where no record supplies one. The result is null when the
    // window was refused or the newest frame is not a task frame, so callers assert on it before
    // touching the form.
    CTaskForm* OpenTask(RecordWindowMode mode, std::vector<CRecord*> tasks, int16_t kind = 0) {
        if (!Open(RecordWindowKind::kTask, mode, std::move(tasks), 1, kind)) return nullptr;
        CTaskFrame* frame = LastFrame<CTaskFrame>();
        return frame != nullptr ? &frame->TaskForm() : nullptr;
    }
    // Needs an open task frame, since the result of LastFrame is used unchecked; call it after the
    // window has been confirmed.
    std::string Title() { return LastFrame<CTaskFrame>()->windowTitle().toStdString(); }
    // The task as the file holds it.
    std::unique_ptr<CTaskRecord> StoredTask(uint32_t id) {
        // The record is rebuilt from raw bytes with no document behind it, which makes it a
        // separate object from the one in the table: edits still in memory do not show in it. An
        // empty body marks the test as failed but does not stop it.
        const std::vector<uint8_t> body = Stored(kTask, id);
        EXPECT_FALSE(body.empty());
        return std::make_unique<CTaskRecord>(nullptr, body.data(), body.size());
    }
};

TEST_F(TaskWindowTest, NewToDoShowsTodayNoPriorityAndAddsTheTaskAsDemosOwn) {
    // Taken from the document's clock, not the system's, so the expected day and the document
    // share one source of time.
    uint32_t today = 0;
    GetNowSeconds(&today, Doc().Clock());
    Doc().OnNewTask();
    CTaskFrame* frame = LastFrame<CTaskFrame>();
    ASSERT_NE(frame, nullptr);
    CTaskForm& form = frame->TaskForm();
    EXPECT_EQ(Title(), "Add To Do");
    EXPECT_EQ(form.Mode(), CRecordForm::kModeAdd);
    EXPECT_EQ(form.TaskKind(), CTaskRecord::kReminder);
    // Both sides are seconds, and dividing by the 86400 seconds of a day drops the time of day:
    // 90000 and 172799 both give day 1. The window may therefore hold midnight or the current
    // second.
    EXPECT_EQ(form.DateEnteredEdit()->GetDate() / 86400, today / 86400);
    // An index of -1 is Qt's way of saying that no entry is chosen. The matching record id is 0,
    // so a task saved like this would name no priority record.
    EXPECT_EQ(form.PriorityPopup()->currentIndex(), -1);
    EXPECT_EQ(form.PriorityPopup()->GetSelectedRecordId(), 0u);
    EXPECT_FALSE(form.DoneBox()->isChecked());
    EXPECT_EQ(form.DateNeededEdit()->text().toStdString(), "");
    EXPECT_GE(frame->minimumWidth(), form.PaneSize().width());
    Grab(frame, "task");

    // Registered just before the add, so the rows it collects come from this OK and exactly one is
    // expected.
    fakes::FakeRecordListFrame workbook(ListWindowKind::kWorkbook);
    Doc().SetListFrame(ListWindowKind::kWorkbook, &workbook);
    const uint32_t before = Doc().Tasks().Count();
    form.ToDoEdit()->setText("Write the release notes");
    form.VersionEdit()->setText("2.1");
    form.DescriptionEdit()->setPlainText("first\nsecond");
    form.PriorityPopup()->setCurrentIndex(1);
    // Read before OnOK, because the add window clears itself afterwards and the popup could no
    // longer tell which priority was chosen.
    const uint32_t priority = form.PriorityPopup()->GetSelectedRecordId();
    form.OnOK();
    // The document holds a pointer to a local object, so it is taken back before the first ASSERT
    // below. An ASSERT that failed earlier would leave the test with the pointer still registered.
    Doc().SetListFrame(ListWindowKind::kWorkbook, nullptr);
    ASSERT_EQ(Doc().Tasks().Count(), before + 1);
    ASSERT_EQ(workbook.rows.size(), 1u) << "the workbook hears of the added task";
    auto* added = static_cast<CTaskRecord*>(workbook.rows[0]);
    // The id comes from the row the workbook was given, which ties the announced record to the one
    // in the file.
    const std::unique_ptr<CTaskRecord> stored = StoredTask(added->Id());
    std::string text;
    stored->GetToDoText(text);
    EXPECT_EQ(text, "Write the release notes");
    EXPECT_EQ(stored->GetKind(), CTaskRecord::kReminder);
    EXPECT_EQ(stored->GetStatus(), CTaskRecord::kOpen);
    EXPECT_EQ(stored->GetPriority(), priority);
    EXPECT_EQ(stored->GetUserId(), demo_.User("demo")->Id());
    // The line feed typed into the description is stored as a single carriage return, so text read
    // from a record must not be compared with the widget's text directly.
    EXPECT_EQ(std::string(stored->GetDescription().GetText()), "first\rsecond");
    stored->GetVersionNeeded(text);
    EXPECT_EQ(text, "2.1");
    // Add mode stays open, cleared for the next task.
    EXPECT_EQ(form.ToDoEdit()->text().toStdString(), "");
    EXPECT_TRUE(AliceReads().empty()) << "adds post nothing";
}

TEST_F(TaskWindowTest, TitlesNameTheKindAndAnUnsetKindReadsAsADefectAssignment) {
    struct Case {
        RecordWindowMode mode;
        int16_t kind;
        const char* title;
    };
    // Kind 0 and the unknown kind 7 both fall through to the defect assignment title; the reminder
    // and the notification have titles of their own. The first word follows the mode, and kAdd and
    // kAddSingle share "Add".
    const Case cases[] = {
        {RecordWindowMode::kAdd, 0, "Add Defect Assignment"},
        {RecordWindowMode::kAdd, CTaskRecord::kNotification, "Add !!! Notification !!!"},
        {RecordWindowMode::kAddSingle, CTaskRecord::kReminder, "Add To Do"},
        {RecordWindowMode::kEdit, CTaskRecord::kReminder, "Edit To Do"},
        {RecordWindowMode::kView, CTaskRecord::kNotification, "View !!! Notification !!!"},
        {RecordWindowMode::kView, 7, "View Defect Assignment"},
    };
    for (const Case& c : cases) {
        std::vector<CRecord*> tasks;
        int16_t requested = c.kind;
        if (c.mode == RecordWindowMode::kEdit || c.mode == RecordWindowMode::kView) {
            // A stored task brings its own kind.
            tasks.push_back(AddTask("Kinds", CTaskRecord::kOpen, c.kind));
            // With 0 in the request, a window that took its kind from there would be titled as a
            // defect assignment. The reminder and notification rows would then fail, which proves
            // that the record's kind is used.
            requested = 0;
        }
        CTaskForm* form = OpenTask(c.mode, tasks, requested);
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(Title(), c.title) << c.title;
        form->OnCancel();
        // Lets the closed window go before the next round, so that LastFrame and Title find the
        // new one and not its predecessor.
        Settle();
    }
}

TEST_F(TaskWindowTest, AnEmptyTextIsRefusedWithTheMessageOfItsKind) {
    struct Case {
        int16_t kind;
        const char* text;
        const char* message;
    };
    // Three blanks count as empty, so the text is judged without its outer blanks. A notification
    // has wording of its own, while kind 0 shares the reminder's.
    const Case cases[] = {
        {CTaskRecord::kNotification, "", "Please enter a short summary about this notification."},
        {CTaskRecord::kReminder, "   ", "Please enter a short summary about this task."},
        {0, "", "Please enter a short summary about this task."},
    };
    for (const Case& c : cases) {
        CTaskForm* form = OpenTask(RecordWindowMode::kAdd, {}, c.kind);
        ASSERT_NE(form, nullptr);
        const uint32_t before = Doc().Tasks().Count();
        form->ToDoEdit()->setText(c.text);
        // The answer is queued first because the prompt is raised and answered inside OnOK.
        prompts_.Expect(platform::PromptAnswer::Ok);
        form->OnOK();
        ASSERT_FALSE(prompts_.Shown().empty());
        // The service keeps the prompts of earlier rounds, so the newest one is the one to
        // compare.
        EXPECT_EQ(prompts_.Shown().back().text, c.message);
        EXPECT_EQ(Doc().Tasks().Count(), before);
        EXPECT_NE(LastFrame<CTaskFrame>(), nullptr) << "the window stays";
        form->OnCancel();
        Settle();
    }
}

TEST_F(TaskWindowTest, OKStoresDoneOrKeepsOnHoldOrOpensAndPostsTheChange) {
    struct Case {
        int16_t stored;
        bool done;
        int16_t expected;
    };
    // A tick gives done whatever was stored. Without a tick, on hold survives, and anything else
    // becomes open: a done task that is unticked goes back to open, not to the status it had
    // before it was done.
    const Case cases[] = {
        {CTaskRecord::kOnHold, false, CTaskRecord::kOnHold},
        {CTaskRecord::kOnHold, true, CTaskRecord::kDone},
        {CTaskRecord::kOpen, true, CTaskRecord::kDone},
        {CTaskRecord::kDone, false, CTaskRecord::kOpen},
        {CTaskRecord::kDone, true, CTaskRecord::kDone},
        {CTaskRecord::kOpen, false, CTaskRecord::kOpen},
    };
    for (const Case& c : cases) {
        CTaskRecord* task = AddTask("Status", c.stored);
        // The result is dropped on purpose. It empties what is waiting, so the count of one below
        // belongs to this OK alone.
        AliceReads();
        CTaskForm* form = OpenTask(RecordWindowMode::kEdit, {task});
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->DoneBox()->isChecked(), c.stored == CTaskRecord::kDone);
        form->DoneBox()->setChecked(c.done);
        // Written on every OK, changed or not.
        form->OnOK();
        Settle();
        // An edit window closes after a successful OK, unlike the add window, which stays for the
        // next task.
        EXPECT_EQ(LastFrame<CTaskFrame>(), nullptr);
        EXPECT_EQ(StoredTask(task->Id())->GetStatus(), c.expected)
            << "stored " << c.stored << (c.done ? " ticked" : " unticked");
        const std::vector<Read> read = AliceReads();
        ASSERT_EQ(read.size(), 1u);
        EXPECT_EQ(read[0], (Read{kRecordChangedMessage, kTask, task->Id()}));
    }
}

TEST_F(TaskWindowTest, ViewModeDisablesEveryFieldAndOKOnlyCloses) {
    CTaskRecord* task = AddTask("Look only", CTaskRecord::kOpen);
    CTaskForm* form = OpenTask(RecordWindowMode::kView, {task});
    ASSERT_NE(form, nullptr);
    for (int id : {CTaskForm::kIdToDo, CTaskForm::kIdPriority, CTaskForm::kIdDateEntered,
                   CTaskForm::kIdDone, CTaskForm::kIdDateNeeded, CTaskForm::kIdVersionNeeded,
                   CTaskForm::kIdDescription}) {
        EXPECT_FALSE(form->GetDlgItem(id)->isEnabled()) << id;
    }
    EXPECT_EQ(form->ToDoEdit()->text().toStdString(), "Look only");
    form->OnOK();
    Settle();
    EXPECT_EQ(LastFrame<CTaskFrame>(), nullptr);
    // Nothing was read between AddTask and here, so an empty result covers both the seeding add
    // and the OK in view mode.
    EXPECT_TRUE(AliceReads().empty());
}

TEST_F(TaskWindowTest, AFailedWriteKeepsTheWindowOnItsTaskAndTellsNobody) {
    CTaskRecord* task = AddTask("Before", CTaskRecord::kOpen);
    AliceReads();
    fakes::FakeRecordListFrame workbook(ListWindowKind::kWorkbook);
    Doc().SetListFrame(ListWindowKind::kWorkbook, &workbook);
    CTaskForm* form = OpenTask(RecordWindowMode::kEdit, {task});
    ASSERT_NE(form, nullptr);
    form->ToDoEdit()->setText("After");
    // Switched on after the task is stored and the window is open, so the failure meets the write
    // made by OnOK and not the setup.
    FailWrites();
    prompts_.Expect(platform::PromptAnswer::Ok);
    form->OnOK();
    // The hook is removed before the first ASSERT. A test that returned early with it in place
    // would make the writes of later tests fail too.
    platform::SetWriteHook(nullptr);
    Doc().SetListFrame(ListWindowKind::kWorkbook, nullptr);
    ASSERT_EQ(Texts().size(), 1u);
    // With a start position of 0, rfind can match at index 0 alone, so this checks that the text
    // begins with "Error #" and leaves the number open.
    EXPECT_EQ(Texts()[0].rfind("Error #", 0), 0u) << Texts()[0];
    EXPECT_NE(LastFrame<CTaskFrame>(), nullptr);
    EXPECT_EQ(form->ToDoEdit()->text().toStdString(), "After") << "what was typed stays";
    // Neither the local list nor the other station may hear of a change the file did not take, or
    // they would show a text that nobody can read back.
    EXPECT_TRUE(workbook.calls.empty());
    EXPECT_TRUE(AliceReads().empty());
    std::string text;
    StoredTask(task->Id())->GetToDoText(text);
    EXPECT_EQ(text, "Before");
    // OK again, with the file writable, saves.
    form->OnOK();
    Settle();
    StoredTask(task->Id())->GetToDoText(text);
    EXPECT_EQ(text, "After");
}

TEST_F(TaskWindowTest, NextWritesTheShownTaskEvenUnchangedAndShowsTheNextOne) {
    CTaskRecord* first = AddTask("First", CTaskRecord::kOpen);
    CTaskRecord* second = AddTask("Second", CTaskRecord::kOnHold);
    AliceReads();
    CTaskForm* form = OpenTask(RecordWindowMode::kEdit, {first, second});
    ASSERT_NE(form, nullptr);
    // isHidden asks about the button itself; isVisible would also depend on its parents being on
    // the screen.
    EXPECT_FALSE(form->GetDlgItem(CRecordForm::kIdNext)->isHidden());
    form->VersionEdit()->setText("3.0");
    // OnNext saves the shown task before it moves on, so the version typed above must be in the
    // file although OK was never pressed.
    form->OnNext();
    EXPECT_EQ(form->Record(), second);
    EXPECT_EQ(form->ToDoEdit()->text().toStdString(), "Second");
    std::string version;
    StoredTask(first->Id())->GetVersionNeeded(version);
    EXPECT_EQ(version, "3.0");
    // Stepping back saves the second task in the same way. Nothing was typed there, and it still
    // yields the second message.
    form->OnPrevious();
    EXPECT_EQ(AliceReads(), (std::vector<Read>{{kRecordChangedMessage, kTask, first->Id()},
                                               {kRecordChangedMessage, kTask, second->Id()}}))
        << "an unchanged task is written and posted too";
    // Saving the untouched task goes through the same status rule as OK: its box is not ticked, so
    // on hold must come out unchanged.
    EXPECT_EQ(StoredTask(second->Id())->GetStatus(), CTaskRecord::kOnHold);
    form->OnCancel();
}

// A plain TEST, because the fixture's project has a logged-in user. The prompt service, the
// control classes and the main client area, where the frame is looked up, must therefore be set up
// here before the window opens.
TEST(TaskWindowSingleUserTest, ATaskAddedWithNobodyLoggedInKeepsUserZero) {
    ScriptedPromptService prompts;
    ScopedPromptService installed(prompts);
    RegisterFrameworkControlClasses();
    TempDir dir;
    platform::ManualClock clock;
    CDBDoc document(clock);
    ASSERT_TRUE(document.CreateProject(dir.File("Single.knr"), 0));
    ASSERT_EQ(document.GetCurrentUserId(), 0u);
    QMdiArea area;
    platform::SetMainClient(&area);
    RecordWindowRequest request;
    request.kind = RecordWindowKind::kTask;
    request.document = &document;
    request.mode = RecordWindowMode::kAddSingle;
    request.taskKind = CTaskRecord::kReminder;
    ASSERT_TRUE(OpenTaskWindow(request));
    // subWindowList returns the windows in creation order by default, so the last one is the frame
    // just opened.
    auto* frame = dynamic_cast<CTaskFrame*>(area.subWindowList().back());
    ASSERT_NE(frame, nullptr);
    frame->TaskForm().ToDoEdit()->setText("Nobody's");
    const uint32_t before = document.Tasks().Count();
    frame->TaskForm().OnOK();
    // No event loop runs in this test, so objects handed to deleteLater would linger. Delivering
    // the deferred deletes here removes the closed window while its document still exists.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(document.Tasks().Count(), before + 1);
    // RecordAt counts from 1, so the position Count() is the last record, the one just added.
    auto* added = static_cast<CTaskRecord*>(document.Tasks().RecordAt(document.Tasks().Count()));
    EXPECT_EQ(added->GetUserId(), 0u);
    // The global pointer to the area is cleared while the area is still alive, since the local
    // object disappears at the end of the test.
    platform::SetMainClient(nullptr);
    document.Close();
}

}  // namespace
