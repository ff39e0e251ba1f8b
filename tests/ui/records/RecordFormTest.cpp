// The record frame and form over the tests' own kind: modes and their buttons, stepping, the save
// path and a failed write, edit commands and the opening order.
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

#include "core/store/FileFormat.h"
#include "core/store/RecordStore.h"
#include "platform/File.h"
#include "ui/records/RecordFormFixture.h"

namespace {

// The tests open windows of the test kind, drive their forms through the handlers and buttons, and
// then compare four views of the outcome: the form's fields and counters, the record in memory,
// the store with its locks, and the shell's window lists. Several put a write hook on the project
// file to fail writes or count syncs, and take it off before checking. A closed frame is only
// marked for deletion, so Settle has to run before a test expects the area to be empty. A second
// fixture further down covers window placement and tab pages.
class RecordFormTest : public RecordFormFixture {
protected:
    QAbstractButton* ButtonOf(CTestConfigFrame* frame, int id) {
        return frame->TestForm().GetDlgItem<QAbstractButton>(id);
    }
    // isVisibleTo asks whether the control would show if the form did, so the answer holds even
    // while the frame itself is not on screen.
    bool Visible(CTestConfigFrame* frame, int id) {
        return frame->TestForm().GetDlgItem(id)->isVisibleTo(&frame->TestForm());
    }
};

TEST_F(RecordFormTest, EachModeHasItsButtonsTipsAndTitle) {
    struct Case {
        int16_t mode;
        const char* close;
        const char* closeTip;
        const char* ok;  // null: hidden
        const char* okTip;
        const char* title;
    };
    // The buttons are told apart by id, not by text: in mode 2 the button reading "OK" is the
    // close button, and the one with the OK id is hidden.
    const Case cases[] = {
        {0, "Close", "Close (no save)", "Add", "Add & Reset", "Add Test Configuration"},
        {1, "Cancel", "Cancel Edit", "OK", "Save & Close", "Edit Test Configuration"},
        {2, "OK", "Close", nullptr, nullptr, "View Test Configuration"},
        {3, "Cancel", "Cancel Add", "Add", "Add & Close", "Add Test Configuration"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // Modes 1 and 2 work on existing records and get one; modes 0 and 3 start from an empty
        // list, which is why their name field is expected to be empty.
        const bool showsRecords = c.mode == 1 || c.mode == 2;
        CTestConfigFrame* frame =
            Open(c.mode, showsRecords ? std::vector<CRecord*>{configs_[0]} : std::vector<CRecord*>{});
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(ButtonOf(frame, CRecordForm::kIdClose)->text().toStdString(), c.close);
        EXPECT_EQ(ButtonOf(frame, CRecordForm::kIdClose)->toolTip().toStdString(), c.closeTip);
        EXPECT_EQ(Visible(frame, CRecordForm::kIdOK), c.ok != nullptr);
        if (c.ok != nullptr) {
            EXPECT_EQ(ButtonOf(frame, CRecordForm::kIdOK)->text().toStdString(), c.ok);
            EXPECT_EQ(ButtonOf(frame, CRecordForm::kIdOK)->toolTip().toStdString(), c.okTip);
        }
        EXPECT_FALSE(Visible(frame, CRecordForm::kIdLockedBy));
        EXPECT_FALSE(Visible(frame, CRecordForm::kIdNext)) << "one record: no stepping";
        EXPECT_FALSE(Visible(frame, CRecordForm::kIdPrevious));
        EXPECT_EQ(frame->windowTitle().toStdString(), c.title);
        EXPECT_EQ(frame->TestForm().Name(), showsRecords ? "one" : "");
        EXPECT_EQ(shell_.recordWindows.size(), 1u);
        // Each pass must leave no window behind, since the next one expects exactly one in the
        // shell's list.
        frame->TestForm().OnCancel();
        Settle();
        EXPECT_TRUE(shell_.recordWindows.empty());
        EXPECT_TRUE(shell_.tickWindows.empty());
    }
}

TEST_F(RecordFormTest, SteppingPassesOverDeletedRecordsAndEndsAtTheEnds) {
    CTestConfigFrame* frame = Open(2, All());
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(Visible(frame, CRecordForm::kIdNext));
    EXPECT_FALSE(ButtonOf(frame, CRecordForm::kIdPrevious)->isEnabled());
    EXPECT_TRUE(ButtonOf(frame, CRecordForm::kIdNext)->isEnabled());
    // Deleted after the window took its list of three, so the list still holds it and stepping has
    // to pass over it: Next goes from position 1 to 3, and Previous later from 3 to 1.
    configs_[1]->SetDeleted(true);
    ButtonOf(frame, CRecordForm::kIdNext)->click();
    EXPECT_EQ(frame->TestForm().Position(), 3);
    EXPECT_EQ(frame->TestForm().Name(), "three");
    EXPECT_FALSE(ButtonOf(frame, CRecordForm::kIdNext)->isEnabled());
    EXPECT_TRUE(ButtonOf(frame, CRecordForm::kIdPrevious)->isEnabled());
    // Called directly because a disabled button ignores click(); the handler itself must also stay
    // put at the last record.
    frame->TestForm().OnNext();
    EXPECT_EQ(frame->TestForm().Position(), 3);
    frame->TestForm().OnPrevious();
    EXPECT_EQ(frame->TestForm().Position(), 1);
    configs_[1]->SetDeleted(false);
}

TEST_F(RecordFormTest, NextSavesOnlyAChangedRecordAndMovesTheLock) {
    CTestConfigFrame* frame = Open(1, All());
    ASSERT_NE(frame, nullptr);
    CTestConfigForm& form = frame->TestForm();
    CRecordStore& store = *demo_.Doc().GetRecordStore();
    // Asks the store for the lock, which is separate from the Editor mark on the record object.
    // The status must be 0 for the answer in held to mean anything.
    auto locked = [&](CRecord* record) {
        bool held = false;
        EXPECT_EQ(store.IsRecordLocked(FourCharCode("scfg"), record->Id(), held), 0);
        return held;
    };
    // An open edit window holds three things: the form's edit mark, the record's pointer to its
    // frame, and the lock in the store. Stepping must give up the last two for the old record and
    // take the lock on the new one.
    EXPECT_TRUE(form.HoldsEditMark());
    EXPECT_EQ(configs_[0]->Editor(), frame);
    EXPECT_TRUE(locked(configs_[0]));

    form.OnNext();  // nothing changed: nothing written
    EXPECT_EQ(form.writes, 0);
    EXPECT_FALSE(locked(configs_[0]));
    EXPECT_EQ(configs_[0]->Editor(), nullptr);
    EXPECT_TRUE(locked(configs_[1]));

    // The count of writes runs 0, 1, 1: the first Next found no change, this one saves "second"
    // over "two", and the OK on the third record again has nothing to save.
    form.SetName("second");
    form.OnNext();
    EXPECT_EQ(form.writes, 1);
    EXPECT_EQ(form.updatedNotices, 1);
    std::string name;
    configs_[1]->GetName(name);
    EXPECT_EQ(name, "second");
    EXPECT_FALSE(locked(configs_[1]));
    EXPECT_TRUE(locked(configs_[2]));

    form.OnOK();  // unchanged: closes without writing
    EXPECT_EQ(form.writes, 1);
    Settle();
    EXPECT_FALSE(locked(configs_[2]));
    EXPECT_TRUE(area_.subWindowList().empty());
}

// The failed save must leave the window ready for another try, so the test presses OK twice: once
// with one write failing, and once with the file working again.
TEST_F(RecordFormTest, AFailedUpdateKeepsTheWindowTheTypedNameAndTheLock) {
    CTestConfigFrame* frame = Open(1, All());
    ASSERT_NE(frame, nullptr);
    CTestConfigForm& form = frame->TestForm();
    form.SetName("typed");
    // The update's first write to the project file fails; what follows it goes through.
    const std::string path = demo_.Path();
    bool failed = false;
    platform::SetWriteHook([&](const platform::WriteHookCall& call) {
        platform::WriteHookDecision decision;
        // Syncs come through the same hook and are let pass, as are writes to other files. The
        // flag makes the failure happen once, so whatever the store writes afterwards to recover
        // succeeds.
        if (call.path == path && !call.isSync && !failed) {
            decision.action = platform::WriteHookDecision::Fail;
            failed = true;
        }
        return decision;
    });
    // No answer is scripted for the error prompt; its text is kept in Shown for the checks below.
    prompts_.AllowUnscripted();
    form.OnOK();
    platform::SetWriteHook(nullptr);

    ASSERT_EQ(prompts_.Shown().size(), 1u);
    const std::string message = prompts_.Shown()[0].text;
    EXPECT_EQ(message.rfind("Error #", 0), 0u) << message;
    EXPECT_NE(message.find("occured while updating the item in the database. The item was not "
                           "updated."),
              std::string::npos);
    EXPECT_EQ(form.statuses.size(), 1u);
    EXPECT_NE(form.statuses[0], 0);
    // The number in the message has to be the very status the form recorded for the failed write,
    // so the whole text is rebuilt from it.
    EXPECT_EQ(message, "Error #" + std::to_string(form.statuses[0]) +
                           " occured while updating the item in the database. The item was not "
                           "updated.");
    EXPECT_EQ(form.updatedNotices, 0);
    EXPECT_TRUE(shell_.recordWindows.size() == 1u);
    EXPECT_EQ(form.Position(), 1);
    EXPECT_EQ(form.Name(), "typed");
    std::string inMemory;
    configs_[0]->GetName(inMemory);
    EXPECT_EQ(inMemory, "one") << "the record is the file's again";
    // The window still owns the edit after the failure; without the mark the second OK would not
    // be a save by the record's editor.
    EXPECT_TRUE(form.HoldsEditMark());

    form.OnOK();  // the file takes it now
    EXPECT_EQ(form.updatedNotices, 1);
    configs_[0]->GetName(inMemory);
    EXPECT_EQ(inMemory, "typed");
    Settle();
    EXPECT_TRUE(area_.subWindowList().empty());
}

// The record and the notice that tells the other stations of it reach the disk together: one
// sync for a record rewritten in place, and for one at another length only the sync that puts
// the new copy on the disk before the index names it. A station that opened the file before
// reads the notice once, and the record as saved.
TEST_F(RecordFormTest, AnUpdateAndItsNoticeReachTheDiskTogether) {
    // Preconditions: the notice looked for below is meant for other stations, so the project must
    // be multi-user and have a current user.
    ASSERT_TRUE(demo_.Doc().IsMultiUser());
    ASSERT_NE(demo_.Doc().GetCurrentUserId(), 0u);
    // A second store on the same file plays the other station. It opens before the first save, so
    // the first message it finds is the one that save leaves.
    CRecordStore other(platform::SystemClock());
    ASSERT_EQ(other.Open(demo_.Path()), dbNoError);
    const std::string path = demo_.Path();
    const struct {
        const char* name;
        size_t syncs;
    } saves[] = {{"ONE", 1}, {"one, at another length", 2}};
    for (const auto& save : saves) {
        SCOPED_TRACE(save.name);
        CTestConfigFrame* frame = Open(1, {configs_[0]});
        ASSERT_NE(frame, nullptr);
        CTestConfigForm& form = frame->TestForm();
        form.SetName(save.name);
        size_t syncs = 0;
        // Only counts: the default decision lets each write and sync through, so the save runs as
        // it would without the hook.
        platform::SetWriteHook([&](const platform::WriteHookCall& call) {
            if (call.path == path && call.isSync) ++syncs;
            return platform::WriteHookDecision{};
        });
        form.OnOK();
        platform::SetWriteHook(nullptr);
        // OK has closed the window, but its deletion is only posted, so the form can still be read
        // here. After Settle the reference is dead.
        EXPECT_EQ(form.updatedNotices, 1);
        Settle();
        EXPECT_EQ(syncs, save.syncs);

        UserMessage message;
        ASSERT_EQ(other.GetNextUserMessage(message), dbNoError);
        EXPECT_EQ(message.kind, 1002u);
        // The notice carries two big-endian 32-bit numbers: the record type in bytes 0 to 3 and
        // the record id in bytes 4 to 7. An id of 5 would arrive as 00 00 00 05.
        ASSERT_EQ(message.data.size(), 8u);
        EXPECT_EQ(GetBigEndian32(message.data.data()), FourCharCode("scfg"));
        EXPECT_EQ(GetBigEndian32(message.data.data() + 4), configs_[0]->Id());
        EXPECT_EQ(other.GetNextUserMessage(message), dbNoMessage);
        CRecordStore::FreeUserMessage(message);
        std::vector<uint8_t> body;
        ASSERT_EQ(other.ReadRecord(FourCharCode("scfg"), configs_[0]->Id(), body), dbNoError);
        std::string stored;
        configs_[0]->GetName(stored);
        EXPECT_EQ(stored, save.name);
    }
}

// A save waits for another station's write lock under the busy question: Cancel fails it with
// nothing written and the window, the typed name and the edit mark kept; with the lock free again
// OK saves.
TEST_F(RecordFormTest, ASaveWaitsForTheWriteLockUnderTheBusyQuestion) {
    CRecordStore& store = *demo_.Doc().GetRecordStore();
    const uint64_t waitBefore = store.WaitLimit();
    // A low limit makes the save give up waiting soon and ask. The former limit is put back at the
    // end of the test.
    store.SetWaitLimit(2);
    CRecordStore other(platform::SystemClock(), 2);
    ASSERT_EQ(other.Open(demo_.Path()), dbNoError);
    CTestConfigFrame* frame = Open(1, {configs_[0]});
    ASSERT_NE(frame, nullptr);
    CTestConfigForm& form = frame->TestForm();
    form.SetName("ONE");
    // Stands for another station in the middle of a write; the lock stays held until OnOK has
    // returned.
    ASSERT_EQ(other.BeginExclusive(false), dbNoError);
    // The answer has to be Cancel: the lock is released by this same thread after OnOK, so Retry
    // would only wait for it in vain.
    prompts_.Expect(platform::PromptAnswer::Cancel);
    prompts_.AllowUnscripted();
    form.OnOK();
    ASSERT_EQ(other.EndExclusive(false), dbNoError);
    // Two prompts: the busy question, answered from the script, and then one more that the script
    // does not cover.
    ASSERT_EQ(prompts_.Shown().size(), 2u);
    EXPECT_EQ(prompts_.Shown()[0].text,
              "The database is currently busy. Click Retry to continue waiting, Cancel to abort.");
    // Giving up counts as one failed save with the busy status, not as one failure for each wait.
    EXPECT_EQ(form.statuses, (std::vector<DBStatus>{dbBusy}));
    EXPECT_EQ(form.updatedNotices, 0);
    EXPECT_TRUE(form.HoldsEditMark());
    EXPECT_EQ(form.Name(), "ONE");
    std::string name;
    configs_[0]->GetName(name);
    EXPECT_EQ(name, "one");

    form.OnOK();
    EXPECT_EQ(form.updatedNotices, 1);
    configs_[0]->GetName(name);
    EXPECT_EQ(name, "ONE");
    store.SetWaitLimit(waitBefore);
    Settle();
}

// An update that writes nothing leaves the record object as the file holds it, so that the next
// OK still finds the change: refused before the write, or failed while the file takes no write
// at all and cannot be read back either.
TEST_F(RecordFormTest, AnUpdateThatWritesNothingLeavesTheRecordAsStored) {
    struct Case {
        const char* what;
        bool refused;
    };
    const std::string path = demo_.Path();
    for (const Case& c : {Case{"refused before the write", true},
                          Case{"every write failing", false}}) {
        SCOPED_TRACE(c.what);
        CTestConfigFrame* frame = Open(1, {configs_[0]});
        ASSERT_NE(frame, nullptr);
        CTestConfigForm& form = frame->TestForm();
        // Read afresh in each pass, because the first pass ends with a successful save: the second
        // starts from "typed, refused before the write", not from "one".
        std::string stored;
        configs_[0]->GetName(stored);
        // The case's own text makes the name differ from the stored one in both passes. With the
        // same name twice, the second pass would have no change to save.
        form.SetName(std::string("typed, ") + c.what);
        form.refuseWrite = c.refused;
        // In the refused case the hook lets everything through, so it is the form's refusal alone
        // that keeps the file unchanged.
        bool failing = !c.refused;
        platform::SetWriteHook([&](const platform::WriteHookCall& call) {
            platform::WriteHookDecision decision;
            // Unlike a single failed write, this fails syncs and later writes to the file as well,
            // so the store gets no chance to put anything right on disk.
            if (failing && call.path == path) decision.action = platform::WriteHookDecision::Fail;
            return decision;
        });
        prompts_.AllowUnscripted();
        form.OnOK();
        // The hook holds this flag by reference, so clearing it ends the failures at once, even
        // before the hook is removed.
        failing = false;
        platform::SetWriteHook(nullptr);
        form.refuseWrite = false;
        std::string inMemory;
        configs_[0]->GetName(inMemory);
        EXPECT_EQ(inMemory, stored) << "the object is what the file holds";
        EXPECT_EQ(form.updatedNotices, 0);
        EXPECT_FALSE(frame->IsClosed());
        EXPECT_EQ(form.Name(), std::string("typed, ") + c.what) << "the window keeps the typing";

        form.OnOK();
        EXPECT_EQ(form.updatedNotices, 1) << "the next OK finds the change";
        configs_[0]->GetName(inMemory);
        EXPECT_EQ(inMemory, std::string("typed, ") + c.what);
        Settle();
    }
}

// Mode 0 stays open and clears its fields for the next record, while mode 3 closes after one.
TEST_F(RecordFormTest, AddModesAddAndEitherStayOrClose) {
    CTestConfigFrame* stays = Open(0, {});
    ASSERT_NE(stays, nullptr);
    // The base for the checks below: one more after "four", still one more after the failed
    // "five", two more after "six".
    const uint32_t before = demo_.Doc().TestConfigs().Count();
    stays->TestForm().SetName("four");
    stays->TestForm().OnOK();
    EXPECT_EQ(demo_.Doc().TestConfigs().Count(), before + 1);
    EXPECT_EQ(stays->TestForm().Name(), "") << "cleared for the next";
    EXPECT_EQ(stays->TestForm().addedNotices, 1);
    EXPECT_FALSE(stays->IsClosed());

    // A failed add keeps the fields and the window.
    stays->TestForm().SetName("five");
    const std::string path = demo_.Path();
    platform::SetWriteHook([&](const platform::WriteHookCall& call) {
        platform::WriteHookDecision decision;
        if (call.path == path) decision.action = platform::WriteHookDecision::Fail;
        return decision;
    });
    prompts_.AllowUnscripted();
    stays->TestForm().OnOK();
    platform::SetWriteHook(nullptr);
    ASSERT_EQ(prompts_.Shown().size(), 1u);
    EXPECT_NE(prompts_.Shown()[0].text.find("occured while adding the item to the database. The "
                                            "item was not added."),
              std::string::npos);
    EXPECT_EQ(stays->TestForm().Name(), "five");
    EXPECT_EQ(demo_.Doc().TestConfigs().Count(), before + 1);

    // Opened while the first window is still up with "five" in it: an add window has no record to
    // lock, so two can be open together. The fixture's destructor closes the one left.
    CTestConfigFrame* single = Open(3, {});
    ASSERT_NE(single, nullptr);
    single->TestForm().SetName("six");
    single->TestForm().OnOK();
    EXPECT_TRUE(single->IsClosed());
    EXPECT_EQ(demo_.Doc().TestConfigs().Count(), before + 2);
}

TEST_F(RecordFormTest, EditCommandsFollowTheFocusedField) {
    CTestConfigFrame* frame = Open(1, {configs_[0]});
    ASSERT_NE(frame, nullptr);
    CTestConfigForm& form = frame->TestForm();
    frame->show();
    // setFocus makes a field the application's focus widget only within the active window, and the
    // form decides by the focused field.
    QApplication::setActiveWindow(frame);
    // With an update object OnCmdMsg only reports whether the command is available; with a null
    // one, as further down, it carries the command out. The form must claim the command by
    // returning true even when it is disabled.
    auto enabled = [&](uint32_t id) {
        platform::CCmdUI update(id);
        EXPECT_TRUE(form.OnCmdMsg(id, &update));
        return update.IsEnabled();
    };
    QLineEdit* name = form.NameEdit();
    struct Case {
        const char* what;
        bool readOnly;
        const char* clipboard;
        bool select;
        bool typed;
        bool paste, undo, copy, selectAll;
    };
    // Reading a row: "typed text" has a writable field, a filled clipboard and fresh input, so
    // paste and undo are on, but nothing is selected, so copy is off.
    const Case cases[] = {
        {"read-only field", true, "x", false, false, false, false, false, true},
        {"read-only with a selection", true, "x", true, false, false, false, true, true},
        {"empty clipboard", false, "", false, false, false, false, false, true},
        {"typed text", false, "x", false, true, true, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Puts the record's name back, so that each row starts from the same text whatever the row
        // before it did to the field.
        form.LoadFields(configs_[0]);
        name->setReadOnly(c.readOnly);
        QApplication::clipboard()->setText(c.clipboard);
        name->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), name);
        // insert() behaves like typing and leaves a step to undo, while QLineEdit's setText()
        // would clear the undo history.
        if (c.typed) name->insert("abc");
        if (c.select) name->selectAll(); else name->deselect();
        EXPECT_EQ(enabled(CRecordForm::kCmdPaste), c.paste);
        EXPECT_EQ(enabled(CRecordForm::kCmdUndo), c.undo);
        EXPECT_EQ(enabled(CRecordForm::kCmdCopy), c.copy);
        EXPECT_EQ(enabled(CRecordForm::kCmdCut), c.copy);
        EXPECT_EQ(enabled(CRecordForm::kCmdSelectAll), c.selectAll);
        EXPECT_FALSE(enabled(CRecordForm::kCmdPrint));
    }
    name->setReadOnly(false);
    EXPECT_TRUE(form.OnCmdMsg(CRecordForm::kCmdSelectAll, nullptr));
    EXPECT_EQ(name->selectedText(), name->text());
    // The notes field is an edit field too.
    auto* notes = form.GetDlgItem<QPlainTextEdit>(CTestConfigForm::kIdNotes);
    notes->setPlainText("n");
    notes->setFocus();
    EXPECT_TRUE(enabled(CRecordForm::kCmdSelectAll));
    form.OnCmdMsg(CRecordForm::kCmdSelectAll, nullptr);
    EXPECT_TRUE(enabled(CRecordForm::kCmdCopy));
}

TEST_F(RecordFormTest, ResizingMovesTheButtonsAndStretchesTheTabs) {
    // Built by hand because the fixture's Open makes the frame without a tab control.
    auto* frame = new CTestConfigFrame(true);  // the kind with a tab control
    RecordWindowRequest request;
    request.document = &demo_.Doc();
    request.mode = RecordWindowMode::kEdit;
    request.records = All();
    ASSERT_TRUE(OpenRecordFrame(frame, request));
    CTestConfigForm& form = frame->TestForm();
    // A hidden widget keeps its resize for when it shows; the form sees it at once when shown.
    area_.show();
    frame->show();
    struct Case {
        int dx;
        int dy;
    };
    // Growing, shrinking, and one side at a time: each step counts from the size before it.
    const Case cases[] = {{40, 30}, {-25, -10}, {0, 17}, {12, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy);
        QWidget* tabs = form.GetDlgItem(CRecordForm::kIdTabs);
        ASSERT_NE(tabs, nullptr);
        const QSize tabsBefore = tabs->size();
        const QPoint tabsAt = tabs->pos();
        // Two groups that move differently. For a step of (40, 30) the corner controls go 40 right
        // and 30 down, the bottom ones only 30 down, and the tabs grow by 40 by 30 without moving.
        std::vector<QPoint> corner, bottom;
        for (int id : {CRecordForm::kIdClose, CRecordForm::kIdOK, CRecordForm::kIdLockedBy}) {
            corner.push_back(form.GetDlgItem(id)->pos());
        }
        for (int id : {CRecordForm::kIdPrevious, CRecordForm::kIdNext}) {
            bottom.push_back(form.GetDlgItem(id)->pos());
        }
        form.resize(form.size() + QSize(c.dx, c.dy));
        EXPECT_EQ(tabs->size(), tabsBefore + QSize(c.dx, c.dy));
        EXPECT_EQ(tabs->pos(), tabsAt) << "the tabs keep their corner";
        size_t i = 0;
        for (int id : {CRecordForm::kIdClose, CRecordForm::kIdOK, CRecordForm::kIdLockedBy}) {
            EXPECT_EQ(form.GetDlgItem(id)->pos(), corner[i++] + QPoint(c.dx, c.dy)) << id;
        }
        i = 0;
        for (int id : {CRecordForm::kIdPrevious, CRecordForm::kIdNext}) {
            EXPECT_EQ(form.GetDlgItem(id)->pos(), bottom[i++] + QPoint(0, c.dy))
                << id << " stays at the left";
        }
    }
    // A resize to the same size moves nothing.
    const QPoint ok = form.GetDlgItem(CRecordForm::kIdOK)->pos();
    form.resize(form.size());
    EXPECT_EQ(form.GetDlgItem(CRecordForm::kIdOK)->pos(), ok);
    // Nothing was typed, so Cancel closes the window and no save takes part in the test.
    form.OnCancel();
    Settle();
}

// An opening that fails halfway must undo all it did: no entry in the shell's list, no window in
// the area, and no edit mark on the record, which would otherwise look as if it were being edited.
TEST_F(RecordFormTest, AnOpeningThatFailsLeavesNoFrame) {
    struct BrokenFrame : CRecordFrame {};  // no form
    RecordWindowRequest request;
    request.document = &demo_.Doc();
    request.mode = RecordWindowMode::kEdit;
    request.records = {configs_[0]};
    // The test keeps no pointer to the frame, so after a failure its disposal is up to
    // OpenRecordFrame.
    EXPECT_FALSE(OpenRecordFrame(new BrokenFrame, request));
    EXPECT_TRUE(shell_.recordWindows.empty());
    EXPECT_TRUE(area_.subWindowList().empty());
    EXPECT_EQ(configs_[0]->Editor(), nullptr);
}

}  // namespace

namespace {

// Points the registry variable at a path in the test's own directory, so that placements start out
// missing and the tests do not touch the user's stored ones. The base class is built first, which
// makes dir_ usable in the constructor, and is torn down last, so the variable is restored while
// the directory object still exists.
class RecordFormPlacementTest : public RecordFormFixture {
protected:
    RecordFormPlacementTest() {
        // Copied into a string at once, because the pointer from getenv may go stale when setenv
        // changes the same variable.
        if (const char* old = std::getenv("KORRIN_REGISTRY")) previous_ = old;
        setenv("KORRIN_REGISTRY", dir_.File("registry").c_str(), 1);
    }
    ~RecordFormPlacementTest() override {
        // An empty string counts as not set before, so the variable is removed and not left behind
        // with an empty value.
        if (previous_.empty()) {
            unsetenv("KORRIN_REGISTRY");
        } else {
            setenv("KORRIN_REGISTRY", previous_.c_str(), 1);
        }
    }
    std::string previous_;
};

TEST_F(RecordFormPlacementTest, AMissingValueCentresTheFrameHiddenAndAStoredOneComesBack) {
    CTestConfigFrame* frame = Open(2, {configs_[0]});
    ASSERT_NE(frame, nullptr);
    frame->resize(300, 200);
    // A missing value is no failure: the call still returns true and centres the frame, but does
    // not show it.
    EXPECT_TRUE(frame->RestorePlacement("TestConfigViewPos", false));
    EXPECT_FALSE(frame->isVisible());
    // With the area at 900 by 700 and the frame at 300 by 200, both centres are (449, 349), since
    // QRect rounds down; the frame's corner is then at (300, 250).
    EXPECT_EQ(frame->geometry().center(), QRect(QPoint(0, 0), area_.size()).center());

    // isVisible also needs the parents to be shown, so without this the frame could not count as
    // visible below.
    area_.show();
    frame->setGeometry(QRect(40, 50, 320, 210));
    frame->show();
    frame->SavePlacement("TestConfigViewPos");
    // Moved and resized after saving, so that the geometry checked next can only come from the
    // stored value.
    frame->setGeometry(QRect(0, 0, 500, 400));
    EXPECT_TRUE(frame->RestorePlacement("TestConfigViewPos", false));
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(frame->geometry(), QRect(40, 50, 320, 210));
    EXPECT_TRUE(frame->RestorePlacement("TestConfigViewPos", true));
    EXPECT_FALSE(frame->isVisible()) << "asked to stay hidden";

    // A window stored wholly outside the client area comes back at its corner, its size kept.
    frame->setGeometry(QRect(5000, 4000, 330, 220));
    frame->SavePlacement("TestConfigViewPos");
    frame->RestorePlacement("TestConfigViewPos", false);
    EXPECT_EQ(frame->geometry(), QRect(0, 0, 330, 220));
}

TEST_F(RecordFormPlacementTest, TabPagesShowOneAtATimeInsideTheTabControl) {
    auto* frame = new CTestConfigFrame(true);
    RecordWindowRequest request;
    request.document = &demo_.Doc();
    request.mode = RecordWindowMode::kView;
    request.records = {configs_[0]};
    ASSERT_TRUE(OpenRecordFrame(frame, request));
    CTestConfigForm& form = frame->TestForm();
    QWidget* first = form.AddTabPage(195, "First");
    // The same template may serve several pages; each call makes a widget of its own.
    QWidget* second = form.AddTabPage(195, "Second");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(form.AddTabPage(1, "None"), nullptr) << "no such template";
    QWidget* tabs = form.GetDlgItem(CRecordForm::kIdTabs);
    // The offset is counted from the tab control's corner: a control at (20, 40) would put the
    // page at (30, 70).
    EXPECT_EQ(first->pos(), tabs->pos() + QPoint(10, 30));
    // The first page added shows without a call to SelectTab; later ones wait, both hidden and
    // disabled.
    EXPECT_TRUE(first->isVisibleTo(&form) && first->isEnabled());
    EXPECT_FALSE(second->isVisibleTo(&form) || second->isEnabled());
    // Tabs count from zero, so 1 is the second page; selecting it must also hide and disable the
    // first.
    form.SelectTab(1);
    EXPECT_FALSE(first->isVisibleTo(&form) || first->isEnabled());
    EXPECT_TRUE(second->isVisibleTo(&form) && second->isEnabled());
}

}  // namespace
