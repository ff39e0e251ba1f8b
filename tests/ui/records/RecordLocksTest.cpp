// One editor per record: another station's lock, another window's edit mark, the retry on the
// one-second tick, "Locked By?", the 1002 a save posts, a web session's lock in a single-user
// file, and windows closed by another station's deletion.
#include <string>
#include <vector>

#include <QAbstractButton>

#include <gtest/gtest.h>

#include "core/store/RecordStore.h"
#include "platform/ModalDialog.h"
#include "ui/records/RecordFormFixture.h"
#include "support/ReadFaults.h"
#include "ui/records/SmallDialogs.h"

namespace {

// Puts two stations on one project file: the fixture's document, whose windows are under test, and
// a second document signed in as alice. A test typically has alice lock, save or delete a record
// through her own store and table, then looks at how the window on the first station reacts. A
// window reacts when the test drives it: advancing the demo clock and ticking the shell runs a due
// retry, and having the document check for updates reads alice's messages. What the window does in
// turn is checked from alice's side, through her store's lock state and the messages she reads.
// The single-user test at the end needs no second station and lets a session user hold the lock
// instead.
constexpr uint32_t kScfg = FourCharCode("scfg");

class RecordLocksTest : public RecordFormFixture {
protected:
    // EXPECT is used because GoogleTest's ASSERT macros return from the function and cannot be
    // used in a constructor. The base fixture is complete by now, so the demo project already
    // exists when alice opens it by path.
    RecordLocksTest() {
        alice_ = std::make_unique<CDBDoc>(aliceClock_);
        EXPECT_TRUE(alice_->OpenProject(demo_.Path(), "alice", "alice"));
        // What the first station has posted so far is not the tests' business.
        Drain();
    }
    // Runs before the members and the base fixture are destroyed, so alice's document is closed
    // while the demo project is still there.
    ~RecordLocksTest() override {
        if (alice_ != nullptr) alice_->Close();
    }

    CRecordStore& AliceStore() { return *alice_->GetRecordStore(); }
    uint32_t AliceId() { return alice_->GetCurrentUserId(); }
    // The messages alice's station reads, each kind and data.
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> Drain() {
        // Reads until GetNextUserMessage answers something other than 0, so a failing read ends
        // the loop just as an empty queue does. Messages are consumed: a second call returns only
        // what was posted since the first.
        std::vector<std::pair<uint32_t, std::vector<uint8_t>>> read;
        UserMessage message;
        while (AliceStore().GetNextUserMessage(message) == 0) {
            // The kind and data go into the result before FreeUserMessage is given the message.
            read.emplace_back(message.kind, message.data);
            CRecordStore::FreeUserMessage(message);
        }
        return read;
    }
    // isVisibleTo asks whether the control would show if the form did, so the answer does not
    // depend on the window itself being on screen.
    bool Visible(CTestConfigFrame* frame, int id) {
        return frame->TestForm().GetDlgItem(id)->isVisibleTo(&frame->TestForm());
    }
    bool Enabled(CTestConfigFrame* frame, int id) {
        return frame->TestForm().GetDlgItem(id)->isEnabled();
    }

    // Declared before alice_, so the clock exists before the document built on it and is destroyed
    // after it. It is separate from the demo clock: advancing one station's time leaves the
    // other's alone.
    platform::ManualClock aliceClock_;
    std::unique_ptr<CDBDoc> alice_;
};

TEST_F(RecordLocksTest, AnotherStationsLockKeepsTheWindowReadOnlyUntilARetryAfterTenSeconds) {
    // Each document has its own record objects. The id is what the stations share, so alice's copy
    // is looked up by it and configs_[1] is never handed to her table.
    CRecord* aliceCopy = alice_->TestConfigs().FindById(configs_[1]->Id());
    ASSERT_NE(aliceCopy, nullptr);
    // The lock has to be taken before the window opens, because the test is about a window that
    // finds its record already held.
    ASSERT_EQ(AliceStore().LockRecord(kScfg, aliceCopy->Id(), AliceId()), 0);

    CTestConfigFrame* frame = Open(1, {configs_[1]});
    ASSERT_NE(frame, nullptr);
    CTestConfigForm& form = frame->TestForm();
    EXPECT_TRUE(form.IsLockedOut());
    EXPECT_FALSE(form.HoldsEditMark());
    EXPECT_TRUE(form.NameEdit()->isReadOnly());
    EXPECT_FALSE(Enabled(frame, CRecordForm::kIdOK));
    EXPECT_TRUE(Visible(frame, CRecordForm::kIdLockedBy));

    // The script is queued before the click, since the click does not return until the dialog has
    // ended.
    prompts_.OnModal([](platform::ModalDialog& dialog) {
        EXPECT_EQ(dialog.Title(), "Locked By");
        EXPECT_EQ(dialog.GetFieldText(CLockedByDialog::kIdHolder), "alice");
        EXPECT_FALSE(dialog.GetFieldText(CLockedByDialog::kIdDate).empty());
        EXPECT_FALSE(dialog.GetFieldText(CLockedByDialog::kIdTime).empty());
        dialog.PressButton(platform::kIdOk);
    });
    form.GetDlgItem<QAbstractButton>(CRecordForm::kIdLockedBy)->click();
    // No script left over proves that the dialog ran. Without this check a button that did nothing
    // would pass, as the expectations inside the script would never be reached.
    EXPECT_EQ(prompts_.PendingModalScripts(), 0u);

    // Alice saves a new name and lets go.
    static_cast<CSystemRecord*>(aliceCopy)->SetName("alice's");
    // Saved before the unlock, so the new name is already stored when the window's retry gets the
    // lock.
    ASSERT_EQ(alice_->TestConfigs().UpdateRecord(aliceCopy), 0);
    ASSERT_EQ(AliceStore().UnlockRecord(kScfg, aliceCopy->Id()), 0);

    // Advancing the clock does not start a retry by itself; the shell's tick does. This stops one
    // tick short of the interval to pin its lower edge.
    demo_.Clock().AdvanceTicks(CRecordForm::kRetryTicks - 1);
    shell_.Tick();
    EXPECT_TRUE(form.IsLockedOut()) << "not before ten seconds";
    // A wall clock set back changes nothing.
    demo_.Clock().ShiftWallClock(-3600);
    // The interval is now exactly complete, (kRetryTicks - 1) + 1, although the wall clock was
    // just moved by -3600: the wait is measured in ticks, not in time of day.
    demo_.Clock().AdvanceTicks(1);
    shell_.Tick();
    EXPECT_FALSE(form.IsLockedOut());
    EXPECT_TRUE(form.HoldsEditMark());
    EXPECT_FALSE(form.NameEdit()->isReadOnly());
    EXPECT_TRUE(Enabled(frame, CRecordForm::kIdOK));
    EXPECT_FALSE(Visible(frame, CRecordForm::kIdLockedBy));
    EXPECT_EQ(form.Name(), "alice's") << "what the other station saved";
    // Starts as the opposite of the expected answer, so a call that left it untouched would fail
    // the check.
    bool locked = false;
    ASSERT_EQ(AliceStore().IsRecordLocked(kScfg, aliceCopy->Id(), locked), 0);
    EXPECT_TRUE(locked) << "now ours";
}

// The retry that takes the lock reads the record again before the window lets the user change
// it; where that read fails, the window stays read-only, holds no lock, and a later retry shows
// what the other station saved. Whichever read of the retry fails once.
TEST_F(RecordLocksTest, ARetryWhoseReadFailsLeavesTheWindowReadOnlyAndTriesAgain) {
    CRecord* aliceCopy = alice_->TestConfigs().FindById(configs_[1]->Id());
    ASSERT_NE(aliceCopy, nullptr);
    // Alice holds the record while this station's window opens, then saves a name and lets go;
    // the window's retry is due. Answers the form, locked out.
    const auto lockedOutWindow = [&](const std::string& name) -> CTestConfigForm* {
        // The lambda returns a pointer, which rules out ASSERT's bare return. Failures are
        // recorded with EXPECT, and a window that did not open locked out comes back as null for
        // the caller to assert on.
        EXPECT_EQ(AliceStore().LockRecord(kScfg, aliceCopy->Id(), AliceId()), 0);
        CTestConfigFrame* frame = Open(1, {configs_[1]});
        if (frame == nullptr || !frame->TestForm().IsLockedOut()) return nullptr;
        static_cast<CSystemRecord*>(aliceCopy)->SetName(name);
        EXPECT_EQ(alice_->TestConfigs().UpdateRecord(aliceCopy), 0);
        EXPECT_EQ(AliceStore().UnlockRecord(kScfg, aliceCopy->Id()), 0);
        // Time passes but the shell is not ticked here. The retry is left due, so that it runs
        // inside the caller's own Tick, where its reads are counted or made to fail.
        demo_.Clock().AdvanceTicks(CRecordForm::kRetryTicks);
        return &frame->TestForm();
    };
    // A window that won the record holds its lock, which alice must take again at the start of the
    // next round. Settle lets the closing finish before that.
    const auto closeAll = [&] {
        for (QMdiSubWindow* window : area_.subWindowList()) window->close();
        Settle();
    };

    CTestConfigForm* form = lockedOutWindow("saved by alice");
    ASSERT_NE(form, nullptr);
    // A run without faults counts the reads one successful retry makes. The count bounds the loop
    // below.
    const size_t reads = CountReads([&] { shell_.Tick(); });
    ASSERT_FALSE(form->IsLockedOut());
    EXPECT_EQ(form->Name(), "saved by alice");
    closeAll();

    // With three reads, for example, k runs through 0, 1 and 2, and each round fails a different
    // one. The name carries k, so a name left from an earlier round cannot pass for the current
    // one.
    for (size_t k = 0; k < reads; ++k) {
        SCOPED_TRACE("read " + std::to_string(k) + " of " + std::to_string(reads) + " fails");
        const std::string name = "saved by alice " + std::to_string(k);
        form = lockedOutWindow(name);
        ASSERT_NE(form, nullptr);
        {
            // The braces limit the fault to this one tick, so the lock query and the second retry
            // below read normally.
            ReadFaults fault = ReadFaults::Once(k);
            shell_.Tick();
        }
        // Not every failed read has to stop the retry, so both outcomes are accepted here. If the
        // window is still locked out, it must hold no lock, and a further full interval and tick
        // must succeed.
        if (form->IsLockedOut()) {
            EXPECT_TRUE(form->NameEdit()->isReadOnly());
            bool locked = true;
            ASSERT_EQ(AliceStore().IsRecordLocked(kScfg, aliceCopy->Id(), locked), 0);
            EXPECT_FALSE(locked) << "a retry that could not read holds no lock";
            demo_.Clock().AdvanceTicks(CRecordForm::kRetryTicks);
            shell_.Tick();
        }
        ASSERT_FALSE(form->IsLockedOut());
        EXPECT_EQ(form->Name(), name) << "the window edits what the other station saved";
        closeAll();
    }
}

TEST_F(RecordLocksTest, ASecondWindowOnTheSameRecordWaitsForTheFirst) {
    CTestConfigFrame* first = Open(1, {configs_[0]});
    CTestConfigFrame* second = Open(1, {configs_[0]});
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(first->TestForm().HoldsEditMark());
    EXPECT_TRUE(second->TestForm().IsLockedOut());
    // The window opened last is the active one. This makes the jump to the first window, checked
    // below, a visible change.
    EXPECT_EQ(area_.activeSubWindow(), second);

    // The answer is queued first because OnLockedBy asks its question before it returns.
    prompts_.Expect(platform::PromptAnswer::Ok);
    second->TestForm().OnLockedBy();
    ASSERT_EQ(prompts_.Shown().size(), 1u);
    EXPECT_EQ(prompts_.Shown()[0].text,
              "You are editing this item in another window. Do you want to go there?");
    EXPECT_EQ(area_.activeSubWindow(), first);

    first->close();  // the close button
    Settle();
    // Closing the first window clears the record's editor, but the second does not take over at
    // once: it waits for its own retry, so the interval and a tick are still needed.
    EXPECT_EQ(configs_[0]->Editor(), nullptr);
    demo_.Clock().AdvanceTicks(CRecordForm::kRetryTicks);
    shell_.Tick();
    EXPECT_TRUE(second->TestForm().HoldsEditMark());
    EXPECT_EQ(configs_[0]->Editor(), second);
}

TEST_F(RecordLocksTest, OkAfterAChangePostsOneChangeMessageWithTableAndId) {
    // Configuration 2, whichever it is.
    CRecord* second = demo_.Doc().TestConfigs().FindById(2);
    ASSERT_NE(second, nullptr);
    CTestConfigFrame* frame = Open(1, {second});
    ASSERT_NE(frame, nullptr);
    frame->TestForm().SetName("changed");
    frame->TestForm().OnOK();
    const auto read = Drain();
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].first, kRecordChangedMessage);
    // The first four bytes are the letters s, c, f, g of the table's code; the last four are the
    // id with the most significant byte first, so id 2 is 0, 0, 0, 2.
    EXPECT_EQ(read[0].second, (std::vector<uint8_t>{0x73, 0x63, 0x66, 0x67, 0, 0, 0, 2}));

    // The earlier Drain emptied alice's queue, so anything read after this OK could only come from
    // the add.
    CTestConfigFrame* adder = Open(0, {});
    adder->TestForm().SetName("new");
    adder->TestForm().OnOK();
    EXPECT_TRUE(Drain().empty()) << "adds post nothing";
}

TEST_F(RecordLocksTest, AnotherStationsDeletionClosesTheWindowShowingItWithoutSaving) {
    CTestConfigFrame* showing = Open(1, {configs_[1]});
    CTestConfigFrame* stepping = Open(1, All(), 3);
    ASSERT_NE(showing, nullptr);
    ASSERT_NE(stepping, nullptr);
    showing->TestForm().SetName("typed, never saved");
    // A QPointer turns null when its object is destroyed, so the test can ask whether the window
    // is gone without touching freed memory.
    QPointer<CTestConfigFrame> watched = showing;

    CRecord* aliceCopy = alice_->TestConfigs().FindById(configs_[1]->Id());
    ASSERT_EQ(alice_->TestConfigs().DeleteRecord(aliceCopy, false), 0);
    // Deleting through the table and telling the other stations are separate steps. The window's
    // station acts on this message when it checks for updates.
    ASSERT_EQ(alice_->PostRecordChange(kRecordDeletedMessage, kScfg, aliceCopy->Id()), 0);

    demo_.Doc().CheckForUpdates();
    Settle();
    EXPECT_TRUE(watched.isNull()) << "closed";
    bool locked = true;
    ASSERT_EQ(AliceStore().IsRecordLocked(kScfg, configs_[1]->Id(), locked), 0);
    EXPECT_FALSE(locked) << "its lock is free";
    EXPECT_EQ(shell_.recordWindows.size(), 1u);

    // The window stepping through the list stays, and steps over the deleted record.
    stepping->TestForm().OnPrevious();
    // One step back from position 3 would be 2, the deleted record, so the step goes on to 1.
    // Positions count from one, so position 1 is configs_[0].
    EXPECT_EQ(stepping->TestForm().Position(), 1);
    EXPECT_EQ(stepping->TestForm().Name(), "one");
}

TEST_F(RecordLocksTest, ADeletionReadInsideTheWindowsOwnCommandClosesItAfterTheCommand) {
    CTestConfigFrame* frame = Open(2, {configs_[0], configs_[1]});
    ASSERT_NE(frame, nullptr);
    QPointer<CTestConfigFrame> watched = frame;
    CRecord* aliceCopy = alice_->TestConfigs().FindById(configs_[0]->Id());
    ASSERT_EQ(alice_->TestConfigs().DeleteRecord(aliceCopy, false), 0);
    // The message is left unread on purpose: CheckForUpdates is not called, so the click on Next
    // is what comes across it.
    ASSERT_EQ(alice_->PostRecordChange(kRecordDeletedMessage, kScfg, aliceCopy->Id()), 0);
    // Next reads the deletion of the record shown inside its own command: the window goes out
    // of sight and out of the registry at once, and is deleted once the command has returned.
    frame->TestForm().GetDlgItem<QAbstractButton>(CRecordForm::kIdNext)->click();
    EXPECT_TRUE(shell_.recordWindows.empty());
    // Deletion has to wait because the button's click handler is still on the call stack.
    // Destroying the window there would make the handler return into a dead object.
    ASSERT_FALSE(watched.isNull()) << "still there until the event loop runs";
    EXPECT_FALSE(frame->isVisible());
    Settle();
    EXPECT_TRUE(watched.isNull());
}

TEST_F(RecordLocksTest, AListWindowsDeletionClosesTheWindowToo) {
    CTestConfigFrame* frame = Open(2, {configs_[2]});
    ASSERT_NE(frame, nullptr);
    QPointer<CTestConfigFrame> watched = frame;
    ASSERT_EQ(demo_.Doc().TestConfigs().DeleteRecord(configs_[2], false), 0);
    // No message is involved this time. The deletion happens in this station's own table, and the
    // document is told of it directly with the record itself.
    demo_.Doc().NotifyRecordDeleted(kScfg, configs_[2]);
    Settle();
    EXPECT_TRUE(watched.isNull());
}

TEST(RecordLocksSingleUserTest, AWebSessionsLockMakesTheWindowReadOnly) {
    ScriptedPromptService prompts;
    ScopedPromptService installed(prompts);
    ClosingShell shell;
    Services().shell = &shell;
    TempDir dir;
    platform::ManualClock clock;
    CDBDoc document(clock);
    ASSERT_TRUE(document.CreateProject(dir.File("Single.knr"), 0));
    auto* config = static_cast<CSystemRecord*>(document.TestConfigs().CreateRecord());
    config->SetName("web's");
    ASSERT_EQ(document.TestConfigs().AddRecord(config), 0);
    // A browser user edits it: the session's user holds its lock.
    CRecordStore& store = *document.GetRecordStore();
    // The user is registered before taking the lock. The holder is then someone other than the
    // document's own user, although only one document has the file open.
    ASSERT_EQ(store.RegisterSessionUser(77), 0);
    ASSERT_EQ(store.LockRecord(kScfg, config->Id(), 77), 0);

    RecordWindowRequest request;
    request.document = &document;
    request.mode = RecordWindowMode::kEdit;
    request.records = {config};
    auto* frame = new CTestConfigFrame;
    ASSERT_TRUE(OpenRecordFrame(frame, request));
    EXPECT_TRUE(frame->TestForm().IsLockedOut());
    EXPECT_TRUE(frame->TestForm().NameEdit()->isReadOnly());

    ASSERT_EQ(store.UnlockRecord(kScfg, config->Id()), 0);
    clock.AdvanceTicks(CRecordForm::kRetryTicks);
    shell.Tick();
    EXPECT_TRUE(frame->TestForm().HoldsEditMark());
    // The window goes before the document closes, since it is still editing one of the document's
    // records.
    frame->Destroy();
    document.Close();
    Services().shell = nullptr;
}

}  // namespace
