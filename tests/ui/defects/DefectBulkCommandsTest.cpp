// The defect list's bulk commands on the demo project: what each offers, what it stores first,
// whom it tells, and what another station holding a defect or the counter does to it.
#include "ui/lists/DefectBulkCommands.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/store/RecordStore.h"
#include "document/prefs/Preferences.h"
#include "fakes/FakeListWindows.h"
#include "fakes/FakeMailExchange.h"
#include "fakes/FakeWebServer.h"
#include "platform/File.h"
#include "records/defects/Attachment.h"
#include "records/defects/DefectEvent.h"
#include "records/defects/ProjectInfo.h"
#include "records/defects/ReportedByEntry.h"
#include "records/project/TaskTable.h"
#include "records/project/UserRecord.h"
#include "records/project/UserTable.h"
#include "support/SmtpSink.h"
#include "ui/defects/DefectsFixture.h"
#include "ui/lists/HandleFile.h"

namespace {

using defects_test::DefectsFixture;
using platform::PromptAnswer;

// Table codes for reaching the record store directly: defects, and the table whose record 7 is the
// counter of defect numbers.
constexpr uint32_t kDfct = FourCharCode("dfct");
constexpr uint32_t kMisc = FourCharCode("misc");

// The defect list as the commands see it: the live defects in table order, a selection a test
// sets.
class ListDouble : public IDefectCommandList {
public:
    explicit ListDouble(CDBDoc& document) : document_(document) {}
    CDBDoc& Document() override { return document_; }
    std::vector<CDefectRecord*> GetSelectedDefects() const override { return selected; }
    // Record positions count from 1. A deleted defect stays in the table with a mark until
    // compaction, so it has to be skipped here.
    std::vector<CDefectRecord*> GetListedDefects() const override {
        std::vector<CDefectRecord*> listed;
        for (uint32_t i = 1; i <= document_.Defects().Count(); ++i) {
            auto* defect = static_cast<CDefectRecord*>(document_.Defects().RecordAt(i));
            if (!defect->IsDeleted()) listed.push_back(defect);
        }
        return listed;
    }
    // Copies the pointers, so the caller's array need not outlive the call; selects counts how
    // often a command changed the selection.
    void SelectDefects(std::span<CDefectRecord* const> defects) override {
        selected.assign(defects.begin(), defects.end());
        ++selects;
    }
    // Only counted, so that a test can check how often a command refilled the list.
    void Refill(bool) override { ++refills; }

    std::vector<CDefectRecord*> selected;
    int selects = 0;
    int refills = 0;

private:
    CDBDoc& document_;
};

// One open project with doubles around it. The fake mail exchange and the fake web session collect
// what a command announces, prompts_ scripts the message boxes, recordWindows_ the dialogs, and a
// second record store plays alice's station. A test sets the selection, scripts the answers, runs
// the command, then checks the records in memory, their stored bodies and the notices.
class DefectListBulkTest : public DefectsFixture {
protected:
    void SetUp() override {
        // The base comes first because the steps after it need its Document().
        DefectsFixture::SetUp();
        Services().mail = &fakeMail_;
        list_ = std::make_unique<ListDouble>(Document());
        auto session = std::make_unique<fakes::FakeWebSession>(UserId("bob"));
        // The raw pointer is kept before ownership moves to the document, so the tests can still
        // read the notices the session collects.
        session_ = session.get();
        Document().AddWebSession(std::move(session));
    }
    void TearDown() override {
        // The hook is process-wide. A test that stops at a failed ASSERT may leave it set, and the
        // writes of later tests would then fail.
        platform::SetWriteHook(nullptr);
        // Alice's store was opened on the base fixture's path_ and clock_, so it goes before the
        // base is torn down.
        alice_.reset();
        DefectsFixture::TearDown();
    }

    // Searches the user table for an exact login name; the result is 0 when no user has it.
    uint32_t UserId(const std::string& login) {
        for (uint32_t i = 1; i <= Document().Users().Count(); ++i) {
            auto* user = static_cast<CUserRecord*>(Document().Users().RecordAt(i));
            std::string name;
            user->GetLoginName(name);
            if (name == login) return user->Id();
        }
        return 0;
    }
    // Looks a defect up by its present number: after D(2).SetNumber(0) the same defect is found as
    // D(0). Tests that renumber therefore keep a pointer or an id.
    CDefectRecord& D(int32_t number) {
        CDefectRecord* defect = DefectNumbered(number);
        EXPECT_NE(defect, nullptr) << number;
        return *defect;
    }
    void Select(std::initializer_list<int32_t> numbers) {
        list_->selected.clear();
        for (int32_t n : numbers) list_->selected.push_back(&D(n));
    }
    // Another station with alice logged in.
    CRecordStore& Alice() {
        // Opened on first use and then kept, so alice is logged in only in the tests that need
        // her, and her locks and waiting messages belong to one station throughout.
        if (alice_ == nullptr) {
            alice_ = std::make_unique<CRecordStore>(clock_);
            EXPECT_EQ(alice_->Open(path_), dbNoError);
            EXPECT_EQ(alice_->RegisterUser(UserId("alice")), dbNoError);
        }
        return *alice_;
    }
    // No test releases the lock, so the record stays held for the rest of the test and a command
    // run twice meets it both times.
    void AliceLocks(uint32_t table, uint32_t id) {
        ASSERT_EQ(Alice().LockRecord(table, id, UserId("alice")), dbNoError);
    }
    // Reads until nothing is waiting, so the queue is empty afterwards. Tests call it once before
    // the command, which also logs alice in if needed, so that a second call returns only what the
    // command posted.
    std::vector<UserMessage> AliceMessages() {
        std::vector<UserMessage> messages;
        UserMessage message;
        while (Alice().GetNextUserMessage(message) == dbNoError) messages.push_back(message);
        return messages;
    }
    // Builds a separate defect from the body in the store. Comparing it with the one in memory
    // tells a change that was saved from one that was only made on the object.
    std::unique_ptr<CDefectRecord> Stored(uint32_t id) {
        std::vector<uint8_t> body;
        EXPECT_EQ(Document().GetRecordStore()->ReadRecord(kDfct, id, body), dbNoError);
        return std::make_unique<CDefectRecord>(body.data(), body.size(), &Document());
    }
    // The counter holds the last number given out, so the next numbered defect gets this value
    // plus one.
    uint32_t Counter() {
        uint32_t value = 0;
        EXPECT_EQ(Document().ReadCounter(kMisc, 7, value), dbNoError);
        return value;
    }
    // Every defect body written from now on fails.
    void FailDefectWrites() {
        platform::SetWriteHook([](const platform::WriteHookCall& call) {
            platform::WriteHookDecision decision;
            // The hook sees only lengths, so a defect body is recognised by its size: writes of
            // 101 to 1999 bytes fail, while shorter or longer ones and syncs go through. A demo
            // defect that grew outside that range would be written after all. The hook stays in
            // force until it is set to nullptr.
            if (!call.isSync && call.length > 100 && call.length < 2000) {
                decision.action = platform::WriteHookDecision::Fail;
            }
            return decision;
        });
    }
    std::vector<std::string> ShownTexts() {
        std::vector<std::string> texts;
        for (const platform::Prompt& prompt : prompts_.Shown()) texts.push_back(prompt.text);
        return texts;
    }
    // Compares record pointers, so the caller must pass the very object held in the document and
    // not a copy from Stored.
    size_t SessionNotices(fakes::FakeWebSession::NoticeKind kind, CRecord* record) {
        return std::count_if(session_->notices.begin(), session_->notices.end(),
                             [&](const auto& n) { return n.kind == kind && n.record == record; });
    }

    fakes::FakeMailExchange fakeMail_;
    std::unique_ptr<ListDouble> list_;
    fakes::FakeWebSession* session_ = nullptr;
    std::unique_ptr<CRecordStore> alice_;
};

// ---- What is offered --------------------------------------------------------------------------

TEST_F(DefectListBulkTest, EachCommandIsOfferedOnlyForTheStatesItTakes) {
    // The demo's defects: 1 and 2 open, 3 fixed, 4 passed verification, 5 closed, 6 re-opened.
    using namespace defect_command;
    // A command is offered only if it suits every selected defect: assigning takes {1, 3, 6}, but
    // the closed defect 5 disables it for {1, 5}. Likewise reopening takes 4 and 5 but not 4 with
    // 6. An empty selection disables both commands tried with it.
    struct Case {
        uint32_t command;
        std::vector<int32_t> selection;
        bool enabled;
    } cases[] = {
        {kAssign, {1, 3, 6}, true},      {kAssign, {1, 5}, false},
        {kEstimate, {1, 6}, true},       {kEstimate, {1, 3}, false},
        {kFix, {2}, true},               {kFix, {4}, false},
        {kVerify, {3}, true},            {kVerify, {3, 1}, false},
        {kClose, {1, 2, 3, 6}, true},    {kClose, {4}, false},
        {kReopen, {4, 5}, true},         {kReopen, {4, 6}, false},
        {kReleaseNotes, {5}, true},      {kComment, {4}, true},
        {kNumber, {1}, false},           {kRenumber, {1, 2}, true},
        {kMerge, {1, 2}, true},          {kDuplicate, {1}, true},
        {kNewReportedBy, {1}, false},    {kDeleteReportedBy, {1}, false},
        {kPaste, {1}, false},            {kCopy, {1}, false},
        {kAssign, {}, false},            {kComment, {}, false},
    };
    for (const Case& c : cases) {
        std::vector<CDefectRecord*> selection;
        for (int32_t n : c.selection) selection.push_back(&D(n));
        EXPECT_EQ(DefectCommandEnabled(Document(), c.command, selection), c.enabled)
            << c.command << " with " << selection.size();
    }
    // Numbering takes only un-numbered defects.
    D(2).SetNumber(0);
    CDefectRecord* two = &D(0);
    EXPECT_TRUE(DefectCommandEnabled(Document(), kNumber, std::span(&two, 1)));
}

TEST_F(DefectListBulkTest, CopyIsOfferedOnceAWriterIsSetAndPasteNever) {
    CDefectRecord* one = &D(1);
    const std::span<CDefectRecord* const> selection(&one, 1);
    // The writer is one setting for the whole program. It is cleared first so that the starting
    // state is known, and again at the end so that later tests do not find Copy offered.
    SetDefectClipboardWriter({});
    EXPECT_FALSE(DefectCommandEnabled(Document(), defect_command::kCopy, selection));
    SetDefectClipboardWriter([](CDBDoc&, std::span<CRecord* const>, CFileStream& file) {
        file.Write("x", 1);
    });
    EXPECT_TRUE(DefectCommandEnabled(Document(), defect_command::kCopy, selection));
    // A writer alone is not enough: with nothing selected Copy stays disabled.
    EXPECT_FALSE(DefectCommandEnabled(Document(), defect_command::kCopy, {}));
    EXPECT_FALSE(DefectCommandEnabled(Document(), defect_command::kPaste, selection));
    SetDefectClipboardWriter({});
}

// ---- Duplicate and delete ---------------------------------------------------------------------

TEST_F(DefectListBulkTest, DuplicateNumbersCopiesOfNumberedDefectsAndLeavesTheLockedOneOut) {
    // The selection mixes a numbered defect, a locked one and one without a number. Defect 2 drops
    // out with a prompt, so two copies are made, and only the copy of defect 1 takes a number.
    AliceLocks(kDfct, D(2).Id());
    D(3).SetNumber(0);
    // The cleared number is stored as well, so that memory and file agree before the command runs.
    ASSERT_EQ(SaveListedRecord(Document(), *DefectNumbered(0)), dbNoError);
    // Kept as a pointer because after the command two defects have the number 0, and a lookup by
    // number could not tell the original from its copy.
    CDefectRecord* unnumbered = DefectNumbered(0);
    Select({1, 2});
    list_->selected.push_back(unnumbered);
    const uint32_t counter = Counter();
    const uint32_t count = Defects().Count();
    prompts_.Expect(PromptAnswer::Ok);

    CDefectBulkCommands(*list_).DuplicateItems();

    EXPECT_EQ(ShownTexts(), std::vector<std::string>{
        "One or more defects will not be duplicated because they are in use by another user."});
    ASSERT_EQ(Defects().Count(), count + 2);
    // Two defects were added but the counter moved by one, as the copy of an un-numbered defect
    // stays un-numbered.
    EXPECT_EQ(Counter(), counter + 1);
    CDefectRecord* copyOfOne = DefectNumbered(static_cast<int32_t>(counter + 1));
    ASSERT_NE(copyOfOne, nullptr);
    EXPECT_EQ(copyOfOne->GetSummary(), D(1).GetSummary());
    EXPECT_NE(copyOfOne->Id(), D(1).Id());
    size_t unnumberedCopies = 0;
    // The un-numbered copy has no number to find it by, so the whole table is searched for a
    // defect with number 0 other than the original.
    for (uint32_t i = 1; i <= Defects().Count(); ++i) {
        auto* defect = static_cast<CDefectRecord*>(Defects().RecordAt(i));
        if (defect != unnumbered && defect->GetNumber() == 0) {
            ++unnumberedCopies;
            EXPECT_EQ(defect->GetSummary(), unnumbered->GetSummary());
            EXPECT_EQ(SessionNotices(fakes::FakeWebSession::NoticeKind::kAdded, defect), 1u);
        }
    }
    EXPECT_EQ(unnumberedCopies, 1u);
    EXPECT_EQ(SessionNotices(fakes::FakeWebSession::NoticeKind::kAdded, copyOfOne), 1u);
    // The selection stays what it was; nothing is mailed.
    EXPECT_EQ(list_->selected.size(), 3u);
    EXPECT_TRUE(fakeMail_.defectNotices.empty());
}

TEST_F(DefectListBulkTest, DuplicateStopsWhenTheCounterStaysHeld) {
    // With the counter's record held by alice no number can be drawn. The command then makes no
    // copy at all, not even a part of the selection.
    AliceLocks(kMisc, 7);
    Select({1, 2});
    const uint32_t count = Defects().Count();
    prompts_.Expect(PromptAnswer::Ok);
    CDefectBulkCommands(*list_).DuplicateItems();
    EXPECT_EQ(ShownTexts(), std::vector<std::string>{"Cannot complete command. Database error 1001"});
    EXPECT_EQ(Defects().Count(), count);
}

TEST_F(DefectListBulkTest, DeleteAsksOnceThenMarksStoresPostsAndDropsTheMirrors) {
    // Defect 3 is left out with a prompt each time the command runs, so each run needs two
    // scripted answers: one for that message, one for the confirmation.
    AliceLocks(kDfct, D(3).Id());
    Select({1, 3, 6});  // 1 and 6 are bob's
    AliceMessages();
    // Cancel deletes nothing.
    prompts_.Expect(PromptAnswer::Ok).Expect(PromptAnswer::Cancel);
    CDefectBulkCommands(*list_).DeleteItems();
    ASSERT_EQ(ShownTexts().size(), 2u);
    EXPECT_EQ(ShownTexts()[0],
              "One or more defects will not be deleted because they are in use by another user.");
    EXPECT_EQ(ShownTexts()[1],
              "Are you sure that you want to delete the selected items(s)? There is no undo available.");
    // There is no undo, so the answer offered by default must be the one that deletes nothing.
    EXPECT_EQ(prompts_.Shown()[1].defaultAnswer, PromptAnswer::Cancel);
    EXPECT_FALSE(D(1).IsDeleted());

    // Taken before the deletion, so that the checks afterwards look at the same two objects.
    CDefectRecord* one = &D(1);
    CDefectRecord* six = &D(6);
    prompts_.Expect(PromptAnswer::Ok).Expect(PromptAnswer::Ok);
    CDefectBulkCommands(*list_).DeleteItems();
    EXPECT_TRUE(one->IsDeleted());
    EXPECT_TRUE(six->IsDeleted());
    EXPECT_FALSE(D(3).IsDeleted());
    // Deleting only marks the record: its body can still be read from the store and carries the
    // mark. It is compaction that removes it.
    EXPECT_TRUE(Stored(one->Id())->IsDeleted());
    EXPECT_TRUE(Stored(six->Id())->IsDeleted());
    EXPECT_FALSE(Stored(D(3).Id())->IsDeleted());
    const std::vector<UserMessage> messages = AliceMessages();
    // One message for each deleted defect and none for the locked defect 3.
    ASSERT_EQ(messages.size(), 2u);
    for (const UserMessage& message : messages) EXPECT_EQ(message.kind, kRecordDeletedMessage);
    EXPECT_EQ(SessionNotices(fakes::FakeWebSession::NoticeKind::kDeleted, one), 1u);
}

TEST_F(DefectListBulkTest, ADeleteThatCannotBeWrittenKeepsTheDefectAndPostsNothing) {
    Select({2});
    CDefectRecord* two = &D(2);
    AliceMessages();
    // The first answer confirms the deletion, the second closes the error message.
    prompts_.Expect(PromptAnswer::Ok).Expect(PromptAnswer::Ok);
    // Set only now, so that alice's log-in and the rest of the preparation were written normally.
    FailDefectWrites();
    CDefectBulkCommands(*list_).DeleteItems();
    // Removed before the checks, so that reading alice's messages and the stored body runs on a
    // working store.
    platform::SetWriteHook(nullptr);
    ASSERT_EQ(ShownTexts().size(), 2u);
    EXPECT_EQ(ShownTexts()[1].rfind("Error #", 0), 0u) << ShownTexts()[1];
    EXPECT_NE(ShownTexts()[1].find("occured while updating the item in the database. The item was not updated."),
              std::string::npos);
    // The mark is taken back in memory too; otherwise the list would hide a defect that the file
    // still holds as live.
    EXPECT_FALSE(two->IsDeleted());
    EXPECT_FALSE(Stored(two->Id())->IsDeleted());
    EXPECT_TRUE(AliceMessages().empty());
    EXPECT_EQ(SessionNotices(fakes::FakeWebSession::NoticeKind::kDeleted, two), 0u);
}

// ---- Event commands ---------------------------------------------------------------------------

TEST_F(DefectListBulkTest, AssignLeavesOutClosedAndLockedDefectsAndMailsTheAssignee) {
    // A fresh, unassigned defect to assign.
    auto fresh = std::make_unique<CDefectRecord>(&Document());
    fresh->SetSummary("Unassigned");
    fresh->SetNumber(99);
    // The table takes the defect over only when the add succeeds. The release comes after the
    // ASSERT, so on a failure the unique_ptr still frees it.
    ASSERT_EQ(Defects().AddRecord(fresh.get()), dbNoError);
    CDefectRecord* target = fresh.release();
    AliceLocks(kDfct, D(2).Id());
    // One closed defect, one locked and one that can be assigned. The prompts come in a fixed
    // order, first for the locked and then for the closed one, whatever the order of the
    // selection.
    list_->selected = {&D(5), &D(2), target};
    const uint32_t bob = UserId("bob");
    recordWindows_.eventDialogAnswers.Push(kEventDialogOk);
    // Stands for the user choosing an assignee while the dialog is open; the Ok pushed above then
    // closes it.
    recordWindows_.onEventDialog = [&](CDefectEvent& event) { event.SetUser(bob); };
    prompts_.Expect(PromptAnswer::Ok).Expect(PromptAnswer::Ok);
    const uint32_t events = target->GetEventCount();

    CDefectBulkCommands(*list_).RunEventCommand(kEventAssign);

    EXPECT_EQ(ShownTexts(), (std::vector<std::string>{
        "One or more defects will not be assigned because they are in use by another user.",
        "One or more defects will not be assigned because they are closed."}));
    ASSERT_EQ(recordWindows_.eventDialogs.size(), 1u);
    EXPECT_EQ(recordWindows_.eventDialogs[0].eventType, kEventAssign);
    EXPECT_EQ(target->GetEventCount(), events + 1);
    // The event has to be in the stored body as well as on the object in memory.
    EXPECT_EQ(Stored(target->Id())->GetEventCount(), events + 1);
    ASSERT_NE(target->GetAssignedToRecord(), nullptr);
    EXPECT_EQ(target->GetAssignedToRecord()->Id(), bob);
    std::string bobName;
    target->GetAssignedToRecord()->GetDisplayName(bobName);
    // Two notices for one assignment, first the description of the change and then the one to the
    // new assignee, yet they go out with a single delivery call.
    ASSERT_EQ(fakeMail_.defectNotices.size(), 2u);
    EXPECT_EQ(fakeMail_.defectNotices[0].changeText,
              "The following fields changed:\r\rDefect assignment:  [not assigned] to [" + bobName + "]");
    EXPECT_EQ(fakeMail_.defectNotices[1].kind, "assignee");
    EXPECT_EQ(fakeMail_.deliverCalls, 1);
    EXPECT_EQ(list_->refills, 1);
    EXPECT_EQ(SessionNotices(fakes::FakeWebSession::NoticeKind::kChanged, target), 1u);
}

// The same command over the real mail exchange and a real SMTP server: the new assignee's notice
// is sent in the foreground, once, as the command ends.
TEST_F(DefectListBulkTest, AssignSendsTheAssigneesNoticeThroughSmtp) {
    SmtpSink& sink = SharedSmtpSink();
    ASSERT_TRUE(sink.IsRunning()) << sink.Why();
    CPreferences preferences;
    // Constructing the object makes it the program's current preferences. The check makes sure
    // that the settings below are the ones in force and not those of another object.
    ASSERT_EQ(gPreferences, &preferences);
    MailSettings settings = preferences.GetMailSettings();
    settings.EnableSMTP = 1;
    settings.EnableMAPI = 0;
    // With background mail off, the message is sent before the command returns; the empty queue
    // checked below depends on it.
    settings.BackgroundMail = 0;
    settings.SMTPHost = sink.Host();
    settings.EMailReturnAddress = "demo@demo.example";
    preferences.SetMailSettings(settings);
    // Replaces the fake that SetUp installed with the fixture's own exchange, so the notice takes
    // the real way to the server.
    Services().mail = &mail_;
    mail_.SetSendingEnabled(MailQueueKind::kSmtp, true);

    auto fresh = std::make_unique<CDefectRecord>(&Document());
    fresh->SetSummary("Toolbar icons vanish");
    fresh->SetNumber(99);
    ASSERT_EQ(Defects().AddRecord(fresh.get()), dbNoError);
    CDefectRecord* target = fresh.release();
    list_->selected = {target};
    const uint32_t bob = UserId("bob");
    recordWindows_.eventDialogAnswers.Push(kEventDialogOk);
    recordWindows_.onEventDialog = [&](CDefectEvent& event) { event.SetUser(bob); };

    CDefectBulkCommands(*list_).RunEventCommand(kEventAssign);

    ASSERT_NE(target->GetAssignedToRecord(), nullptr);
    EXPECT_EQ(target->GetAssignedToRecord()->Id(), bob);
    EXPECT_EQ(mail_.deliveries, 1);
    // Foreground sending: the message has left before the command returned.
    EXPECT_EQ(mail_.GetMessageCount(MailQueueKind::kSmtp), 0u);
    // The queue is already empty here, but the sink may record the message a little later, hence a
    // wait with a limit instead of an immediate look.
    ASSERT_TRUE(sink.WaitForMessages(1, std::chrono::seconds(10)));
    const std::vector<std::string> envelopes = sink.Envelopes();
    ASSERT_EQ(envelopes.size(), 1u);
    EXPECT_NE(envelopes[0].find("bob@demo.example"), std::string::npos) << envelopes[0];
    EXPECT_NE(sink.MessageText(1).find("Toolbar icons vanish"), std::string::npos)
        << sink.MessageText(1);
    EXPECT_TRUE(prompts_.Shown().empty());
}

TEST_F(DefectListBulkTest, FixReassignsByTheProjectRule) {
    struct Case {
        uint16_t rule;
        // Rule 1 gives the fixed defect back to the person it was assigned to; rule 0 leaves it
        // without an assignee.
        bool assignedAfter;
    } cases[] = {{1, true}, {0, false}};
    for (const Case& c : cases) {
        Document().ProjectInfo().SetAfterEventAssignment(c.rule);
        // The second case needs another defect because the first case has already fixed defect 1.
        CDefectRecord* defect = c.rule == 1 ? &D(1) : &D(2);
        const uint32_t assignee = defect->GetAssignedToRecord()->Id();
        list_->selected = {defect};
        recordWindows_.eventDialogAnswers.Push(kEventDialogOk);
        CDefectBulkCommands(*list_).RunEventCommand(kEventFix);
        EXPECT_EQ(defect->GetState(), kStateFixed) << c.rule;
        if (c.assignedAfter) {
            ASSERT_NE(defect->GetAssignedToRecord(), nullptr);
            EXPECT_EQ(defect->GetAssignedToRecord()->Id(), assignee);
            // Under rule 1 the command adds an assignment behind the fix, so the last event is the
            // assignment although the state is fixed.
            const CDefectEvent* last = defect->GetEvent(defect->GetEventCount());
            EXPECT_EQ(last->GetType(), kEventAssign);
            uint32_t now = 0;
            GetNowSeconds(&now, clock_);
            // An exact comparison works because the time is taken from the fixture's clock_ and
            // not from the system.
            EXPECT_EQ(last->GetDate(), now);
            EXPECT_NE(Stored(defect->Id())->GetAssignedToRecord(), nullptr);
        } else {
            EXPECT_EQ(defect->GetAssignedToRecord(), nullptr) << c.rule;
        }
    }
}

// While bob's assignment dialog is open, alice's station fixes the defect today and bob's
// station reads it again. Bob's assignment, stored after that fix, lands behind it and takes
// effect, as it does when alice's fix was read before bob opened the dialog.
TEST_F(DefectListBulkTest, AnAssignmentStoredAfterAnotherStationsFixOfTodayLandsBehindIt) {
    // Rule 0 adds no assignment after a fix, so the last event of the defect is alice's fix until
    // bob's assignment is stored.
    Document().ProjectInfo().SetAfterEventAssignment(0);
    const uint32_t alice = UserId("alice");
    const uint32_t bob = UserId("bob");
    const uint32_t id = D(1).Id();
    // A whole second document and not just Alice()'s record store, since this station has to load
    // the defect, add an event and save it through its own table.
    CDBDoc station(clock_);
    ASSERT_TRUE(station.OpenProject(path_, "alice", "alice"));
    // Alice fixes the defect at her station, and this station reads the change.
    const auto aliceFixes = [&] {
        // Alice's station first reads what this one has stored. In the second round her copy must
        // already contain the assignment of the first, or saving it would drop that event.
        station.CheckForUpdates();
        auto* there = static_cast<CDefectRecord*>(station.Defects().FindById(id));
        ASSERT_NE(there, nullptr);
        uint32_t now = 0;
        GetNowSeconds(&now, clock_);
        there->AddEvent(std::make_unique<CFixEvent>(alice, now, "", kHoursNotGiven, 0, 0, 0, "2.0"));
        ASSERT_EQ(station.Defects().UpdateRecord(there), dbNoError);
        // The message is what tells this station that the record changed; the CheckForUpdates on
        // the next line acts on it.
        ASSERT_EQ(station.PostRecordChange(kRecordChangedMessage, kDfct, id), dbNoError);
        Document().CheckForUpdates();
        // Makes sure the fix has really arrived here before the test goes on, since the order of
        // the events is the point of the test.
        ASSERT_EQ(D(1).GetEvent(D(1).GetEventCount())->GetType(), kEventFix);
    };
    // Both rounds use the same defect, so the second starts from the fix and the assignment that
    // the first one left behind.
    for (const bool duringTheDialog : {false, true}) {
        SCOPED_TRACE(duringTheDialog ? "fixed while the dialog is open" : "fixed before");
        if (!duringTheDialog) aliceFixes();
        Select({1});
        recordWindows_.eventDialogAnswers.Push(kEventDialogOk);
        recordWindows_.onEventDialog = [&](CDefectEvent& event) {
            event.SetUser(bob);
            // Running the fix inside the dialog's callback places it after the command has opened
            // the dialog and before the new event is stored.
            if (duringTheDialog) aliceFixes();
        };
        CDefectBulkCommands(*list_).RunEventCommand(kEventAssign);
        // The callback holds references to variables of this round, so it must not outlive the
        // round.
        recordWindows_.onEventDialog = nullptr;

        const std::unique_ptr<CDefectRecord> stored = Stored(id);
        // The copy in memory and the stored one get the same checks, as an event could be in the
        // right place in one and not in the other.
        for (const CDefectRecord* defect : {&D(1), stored.get()}) {
            const CDefectEvent* last = defect->GetEvent(defect->GetEventCount());
            ASSERT_NE(last, nullptr);
            EXPECT_EQ(last->GetType(), kEventAssign);
            EXPECT_EQ(last->GetUser(), bob);
            // The event must also take effect: the workflow names bob, while the state stays fixed
            // because an assignment does not change it.
            EXPECT_EQ(defect->GetWorkflow().assignedTo, bob);
            EXPECT_EQ(defect->GetState(), kStateFixed);
        }
    }
    station.Close();
}

TEST_F(DefectListBulkTest, VerifyFailGoesBackToTheCreatorAndPassAppliesNoRule) {
    // Rule 2 hands the defect to the person who entered it, which the comparison with GetEnteredBy
    // below checks.
    Document().ProjectInfo().SetAfterEventAssignment(2);
    // Defect 3 is fixed; a failed verification leaves it unassigned until the rule acts.
    list_->selected = {&D(3)};
    recordWindows_.eventDialogAnswers.Push(kEventDialogOk);
    recordWindows_.onEventDialog = [](CDefectEvent& event) {
        // The cast relies on the command being kEventVerify, for which the dialog is given a
        // CVerifyEvent.
        static_cast<CVerifyEvent&>(event).SetResult(kVerifyFailed);
    };
    CDefectBulkCommands(*list_).RunEventCommand(kEventVerify);
    EXPECT_EQ(D(3).GetState(), kStateFailedVerification);
    ASSERT_NE(D(3).GetAssignedToRecord(), nullptr);
    EXPECT_EQ(D(3).GetAssignedToRecord()->Id(), D(3).GetEnteredBy());

    // Fixed again, then passed: the verification comes alone and closes the defect.
    Select({3});
    // Without a callback the events keep the values they start with; for the verification that
    // means a pass, as the final state shows.
    recordWindows_.onEventDialog = nullptr;
    recordWindows_.eventDialogAnswers.Push(kEventDialogOk);
    CDefectBulkCommands(*list_).RunEventCommand(kEventFix);
    ASSERT_EQ(D(3).GetState(), kStateFixed);
    const uint32_t events = D(3).GetEventCount();
    recordWindows_.eventDialogAnswers.Push(kEventDialogOk);
    CDefectBulkCommands(*list_).RunEventCommand(kEventVerify);
    // Exactly one more event: after a pass no assignment is added, whereas the failed verification
    // above was followed by one.
    EXPECT_EQ(D(3).GetEventCount(), events + 1);
    EXPECT_EQ(D(3).GetEvent(D(3).GetEventCount())->GetType(), kEventVerify);
    EXPECT_EQ(D(3).GetState(), kStatePassedVerification);
}

TEST_F(DefectListBulkTest, AFailedSaveReloadsTheDefectAndSendsNothing) {
    Select({1});
    const uint32_t events = D(1).GetEventCount();
    recordWindows_.eventDialogAnswers.Push(kEventDialogOk);
    prompts_.Expect(PromptAnswer::Ok);
    // Called before the hook is set, so that alice's log-in can be written and her queue is empty
    // when the command runs.
    AliceMessages();
    FailDefectWrites();
    CDefectBulkCommands(*list_).RunEventCommand(kEventComment);
    platform::SetWriteHook(nullptr);
    // The comment was already on the defect when the save failed. Reading the defect again removes
    // it, so memory does not show an event that the file lacks.
    EXPECT_EQ(D(1).GetEventCount(), events);
    ASSERT_EQ(ShownTexts().size(), 1u);
    EXPECT_EQ(ShownTexts()[0].rfind("Error #", 0), 0u);
    EXPECT_TRUE(fakeMail_.defectNotices.empty());
    EXPECT_TRUE(AliceMessages().empty());
}

// ---- Numbering, renumbering, merging, replying -------------------------------------------------

TEST_F(DefectListBulkTest, NumberingTakesConsecutiveValuesAndAnnouncesEach) {
    D(2).SetNumber(0);
    D(4).SetNumber(0);
    std::vector<CDefectRecord*> unnumbered;
    // Two defects now have the number 0, and a lookup by number would find only one of them, so
    // the table is searched for both.
    for (uint32_t i = 1; i <= Defects().Count(); ++i) {
        auto* d = static_cast<CDefectRecord*>(Defects().RecordAt(i));
        if (d->GetNumber() == 0) unnumbered.push_back(d);
    }
    ASSERT_EQ(unnumbered.size(), 2u);
    // The numbered defect stands between the two others to show that it is skipped without using
    // up a value: they get counter + 1 and counter + 2.
    list_->selected = {unnumbered[0], &D(1), unnumbered[1]};
    const uint32_t counter = Counter();
    prompts_.Expect(PromptAnswer::Ok);
    CDefectBulkCommands(*list_).AssignDefectNumbers();
    EXPECT_EQ(ShownTexts(), std::vector<std::string>{
        "One or more defects will not be numbered because they already are numbered"});
    EXPECT_EQ(unnumbered[0]->GetNumber(), static_cast<int32_t>(counter + 1));
    EXPECT_EQ(unnumbered[1]->GetNumber(), static_cast<int32_t>(counter + 2));
    EXPECT_EQ(Stored(unnumbered[1]->Id())->GetNumber(), static_cast<int32_t>(counter + 2));
    ASSERT_EQ(fakeMail_.defectNotices.size(), 2u);
    // A defect is announced as new when it gets its number. The two notices still leave with one
    // delivery call.
    EXPECT_EQ(fakeMail_.defectNotices[0].kind, "new");
    EXPECT_EQ(fakeMail_.deliverCalls, 1);
}

TEST_F(DefectListBulkTest, RenumberingPassesOverNumbersOfDefectsOutsideTheSelection) {
    // Defect 1 holds 11 (say the filter hides it); 5 and 6 are renumbered from 10.
    D(1).SetNumber(11);
    // Stored as well as set, so that the number 11 is taken in the file too.
    ASSERT_EQ(SaveListedRecord(Document(), D(11)), dbNoError);
    CDefectRecord* five = &D(5);
    CDefectRecord* six = &D(6);
    list_->selected = {five, six};
    recordWindows_.renumberAnswers.Push(10u);
    prompts_.Expect(PromptAnswer::Ok);
    const uint32_t counter = Counter();
    CDefectBulkCommands(*list_).RenumberDefects();
    ASSERT_EQ(recordWindows_.renumberShown.size(), 1u);
    // The dialog proposes the number after the counter; the test answers with 10 instead.
    EXPECT_EQ(recordWindows_.renumberShown[0], counter + 1);
    EXPECT_EQ(ShownTexts(), std::vector<std::string>{
        "Renumbering will result in duplicate defect numbers. When duplicate numbers are "
        "encountered, the next available number will be used."});
    // Traced from 10: defect 5 takes 10, 11 belongs to defect 1 outside the selection and is
    // passed over, so defect 6 takes 12.
    EXPECT_EQ(five->GetNumber(), 10);
    EXPECT_EQ(six->GetNumber(), 12);
    EXPECT_EQ(Stored(six->Id())->GetNumber(), 12);
    // The counter ends at the highest number given out, so the next new defect would get 13 and
    // not a number already in use.
    EXPECT_EQ(Counter(), 12u);
    // One notice covers the whole batch and lists the old and the new number of each defect.
    ASSERT_EQ(fakeMail_.defectNotices.size(), 1u);
    EXPECT_EQ(fakeMail_.defectNotices[0].changeText,
              "The following defects were renumbered:\r    #5 is now 10\r    #6 is now 12\r");
}

TEST_F(DefectListBulkTest, MergeKeepsTheLowestRecordIdAndMarksTheOthersAfterItIsStored) {
    CDefectRecord* low = &D(3);
    CDefectRecord* high = &D(6);
    ASSERT_LT(low->Id(), high->Id());
    // The higher id is put first on purpose: the survivor is chosen by record id and not by the
    // order of the selection.
    list_->selected = {high, low};
    // Both counts are read before the merge, because the command changes the survivor's and the
    // expected text is built from them.
    const uint16_t reports = low->GetReportedByCount();
    const uint16_t taken = high->GetReportedByCount();
    prompts_.Expect(PromptAnswer::Ok).AllowUnscripted();
    CDefectBulkCommands(*list_).MergeDefects();
    EXPECT_FALSE(low->IsDeleted());
    EXPECT_TRUE(high->IsDeleted());
    EXPECT_TRUE(Stored(high->Id())->IsDeleted());
    // Read from the store: the survivor must have been saved with its own reports and the ones it
    // took over.
    EXPECT_EQ(Stored(low->Id())->GetReportedByCount(), reports + taken);
    ASSERT_EQ(fakeMail_.defectNotices.size(), 1u);
    std::string expected = "The following defect(s) merged into defect #" + std::to_string(low->Id()) +
                           ": 6\r\rMore detail:\r   Defect #6 has become reported by #";
    // The reports taken over are numbered on from the survivor's own. With one own report and two
    // taken, the text would end in "2, 3".
    for (uint32_t n = reports + 1; n <= reports + taken; ++n) {
        expected += std::to_string(n) + (n < reports + taken ? ", " : "");
    }
    EXPECT_EQ(fakeMail_.defectNotices[0].changeText, expected + "\r");
}

TEST_F(DefectListBulkTest, AMergeWhoseSurvivorCannotBeStoredDeletesNothing) {
    CDefectRecord* low = &D(1);
    CDefectRecord* high = &D(2);
    list_->selected = {low, high};
    const uint16_t reports = low->GetReportedByCount();
    // One answer for the confirmation and one for the error message.
    prompts_.Expect(PromptAnswer::Ok).Expect(PromptAnswer::Ok);
    FailDefectWrites();
    CDefectBulkCommands(*list_).MergeDefects();
    platform::SetWriteHook(nullptr);
    // The survivor is stored before the others are marked. In the opposite order, a failure here
    // would lose the reports of defect 2.
    EXPECT_FALSE(high->IsDeleted());
    EXPECT_FALSE(Stored(high->Id())->IsDeleted());
    // The reports taken over are removed from the survivor in memory again, as they were never
    // stored.
    EXPECT_EQ(low->GetReportedByCount(), reports);
    EXPECT_TRUE(fakeMail_.defectNotices.empty());
}

TEST_F(DefectListBulkTest, ALockedDefectStopsTheMerge) {
    // Unlike duplicating and deleting, which go on without a locked defect, a merge is given up
    // altogether. Only one answer is scripted, as the message comes instead of the confirmation.
    AliceLocks(kDfct, D(2).Id());
    Select({1, 2});
    prompts_.Expect(PromptAnswer::Ok);
    CDefectBulkCommands(*list_).MergeDefects();
    EXPECT_EQ(ShownTexts(), std::vector<std::string>{
        "Cannot merge because one or more defects are in use by another user."});
    EXPECT_FALSE(D(2).IsDeleted());
}

TEST_F(DefectListBulkTest, ReplyListsEachReporterOnceAndQuotesTheDescriptions) {
    // Give defect 2 the first reporter of defect 1.
    CReportedByEntry* first = D(1).GetReportedByEntry(1);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first->GetReporterRecord(), nullptr);
    const uint32_t reporter = first->GetReporterRecord()->Id();
    Select({1, 2});
    std::vector<uint32_t> before;
    // Builds the expected recipients from the selected defects: each person once, in the order of
    // first appearance, passing over reports without a reporter.
    for (CDefectRecord* defect : list_->selected) {
        for (uint32_t n = 1; n <= defect->GetReportedByCount(); ++n) {
            CRecord* person = defect->GetReportedByEntry(n)->GetReporterRecord();
            if (person != nullptr &&
                std::find(before.begin(), before.end(), person->Id()) == before.end()) {
                before.push_back(person->Id());
            }
        }
    }
    // An empty answer means that the user closed the mail window without sending. The request is
    // still recorded for the checks below, and nothing is delivered.
    fakeMail_.sendMailAnswers.Push(std::nullopt);
    CDefectBulkCommands(*list_).ReplyToSubmitters();
    ASSERT_EQ(fakeMail_.sendMailShown.size(), 1u);
    const SendMailRequest& shown = fakeMail_.sendMailShown[0];
    EXPECT_EQ(shown.recipientIds, before);
    EXPECT_EQ(std::count(shown.recipientIds.begin(), shown.recipientIds.end(), reporter), 1);
    // With several defects selected the subject takes the summary of the first and adds ", etc.".
    EXPECT_EQ(shown.subject, "Re: " + D(1).GetSummary() + ", etc.");
    EXPECT_NE(shown.text.find("\r\n>\r\n"), std::string::npos);
    EXPECT_EQ(fakeMail_.deliverCalls, 0);
}

}  // namespace

// ---- Merge, then compaction -------------------------------------------------------------------

// A merged defect is only marked deleted: the reports it gave the survivor name its attached
// files still. Compaction deletes it for good, and a station opening the file afterwards finds
// every attachment of the survivor whole, in the project file or in the attachment folder. An
// attachment record goes only with the last defect naming it.
class MergeCompactionTest : public DefectListBulkTest {
protected:
    // A fresh demo project keeping its attachments in a folder or in the file.
    void Restart(bool inFolder) {
        // Ends the present project and sets up another by hand, so that one test can run many
        // cases, each on a new file. The old files are removed in between, once nothing has them
        // open and before SetUp builds the project again. Pointers to defects taken before this
        // call are no longer valid.
        TearDown();
        std::filesystem::remove_all(dir_.File("Att"));
        std::filesystem::remove(path_);
        SetUp();
        // The folder is made only when attachments are kept there, while the project gets the
        // folder name in both modes.
        if (inFolder) ASSERT_TRUE(platform::MakeDirectory(dir_.File("Att")));
        ASSERT_TRUE(Document().SetAttachmentFolderName("Att"));
        Document().SetAttachmentsInDatabase(!inFolder);
        // Stored in the file, so that the other station opening the project finds the same
        // setting.
        Document().SaveProjectInfo();
        inFolder_ = inFolder;
    }
    // A new report of defect carrying one attached file with contents, stored where the project
    // keeps attachments; the defect is stored.
    void Attach(CDefectRecord& defect, const std::string& contents) {
        auto attachment = std::make_unique<CAttachment>();
        attachment->SetKind(CAttachment::kPlainFile);
        attachment->SetName(contents + ".txt");
        attachment->SetSize(uint32_t(contents.size()));
        if (inFolder_) {
            // The count is not reset by Restart, so a name is not repeated within a test. It has
            // eight digits while the count is below ten: the third file is 00000003.dat.
            const std::string name = "0000000" + std::to_string(++folderFiles_) + ".dat";
            WriteFileBytes(Document().GetAttachmentFolder() + name,
                           {contents.begin(), contents.end()});
            attachment->SetStorage(CAttachment::kStoredInFolder);
            attachment->SetFolderFileName(name);
        } else {
            uint32_t id = 0;
            ASSERT_EQ(Document().GetRecordStore()->AddRecord(FourCharCode("atch"), contents.data(),
                                                             uint32_t(contents.size()), &id),
                      dbNoError);
            // In the project file the contents are a record of their own, and the attachment names
            // it by the id that AddRecord returned. In a folder the attachment has the fixed value
            // kStoredInFolder here and the file name beside it.
            attachment->SetStorage(id);
        }
        auto entry = std::make_unique<CReportedByEntry>(&Document());
        entry->AddAttachment(std::move(attachment));
        ASSERT_TRUE(defect.AddReportedByEntry(std::move(entry)));
        // Saved at once, because StoredAttachments reads the file and would not see a report that
        // is only in memory.
        ASSERT_EQ(SaveListedRecord(Document(), defect), dbNoError);
    }
    // The contents of every attached file of the defect id as a fresh open of the file finds
    // them, "<gone>" for one it cannot read; nullopt when the file holds no such defect.
    std::optional<std::vector<std::string>> StoredAttachments(uint32_t id) {
        // A store opened for this call alone, so the result shows what is in the file and not what
        // this station's document remembers.
        CRecordStore reader;
        EXPECT_EQ(reader.Open(path_), dbNoError);
        std::vector<uint8_t> body;
        if (reader.ReadRecord(kDfct, id, body) != dbNoError) return std::nullopt;
        CDefectRecord defect(body.data(), body.size(), &Document());
        std::vector<std::string> found;
        for (uint32_t n = 1; n <= defect.GetReportedByCount(); ++n) {
            CReportedByEntry* entry = defect.GetReportedByEntry(n);
            for (uint32_t a = 1; a <= entry->GetAttachmentCount(); ++a) {
                CAttachment* attachment = entry->GetAttachment(a);
                std::string path;
                std::vector<uint8_t> held;
                // The attachment itself tells where its contents are. An unreadable record and a
                // missing folder file both give "<gone>", so the list keeps one entry for each
                // attachment and a comparison shows which one is lost.
                if (attachment->IsStoredInProjectFile()) {
                    const uint32_t id = attachment->GetStorage();
                    const bool read = reader.ReadRecord(FourCharCode("atch"), id, held) == dbNoError;
                    found.push_back(read ? std::string(held.begin(), held.end()) : "<gone>");
                } else if (attachment->GetFolderFilePath(Document().GetAttachmentFolder(), path) &&
                           platform::FileExists(path)) {
                    found.push_back(ReadWholeFile(path));
                } else {
                    found.push_back("<gone>");
                }
            }
        }
        reader.Close();
        return found;
    }
    // How many attachment records the file holds.
    uint32_t AttachmentRecords() {
        uint32_t count = 0;
        const DBStatus status =
            Document().GetRecordStore()->GetRecordCount(FourCharCode("atch"), count);
        // A file without an attachment table simply holds no attachments, so that status counts as
        // 0; another status is an error.
        EXPECT_TRUE(status == dbNoError || status == dbNoSuchTable) << status;
        return status == dbNoError ? count : 0;
    }
    void Compact() {
        Document().OnCompactProject();
        ASSERT_FALSE(prompts_.Shown().empty());
        // Only the last prompt is compared, as the commands run before have shown their own. The
        // check for an empty list comes first because back() needs an element.
        ASSERT_EQ(prompts_.Shown().back().text, "The project file has been compacted.");
    }

    bool inFolder_ = false;
    int folderFiles_ = 0;
};

TEST_F(MergeCompactionTest, TheSurvivorKeepsEveryAttachedFileThroughCompactionAndAFreshOpen) {
    struct Case {
        bool inFolder;
        std::vector<std::string> survivorFiles;  // attached to the survivor's own reports
        std::vector<std::string> mergedFiles;    // attached to the merged defect's reports
    };
    // Each arrangement is run with the contents in the project file and in the folder. The merged
    // defect brings one file, two files or none, and the survivor has one of its own or none.
    const std::vector<Case> cases{
        {false, {}, {"b1"}},           {true, {}, {"b1"}},
        {false, {}, {"b1", "b2"}},     {true, {}, {"b1", "b2"}},
        {false, {"a1"}, {"b1"}},       {true, {"a1"}, {"b1"}},
        {false, {"a1"}, {}},           {true, {"a1"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.inFolder ? "folder" : "file") << ", survivor files "
                                        << c.survivorFiles.size() << ", merged files "
                                        << c.mergedFiles.size());
        Restart(c.inFolder);
        // Looked up after Restart, which has replaced the document and its records.
        CDefectRecord* low = &D(3);
        CDefectRecord* high = &D(6);
        ASSERT_LT(low->Id(), high->Id());
        for (const std::string& contents : c.survivorFiles) Attach(*low, contents);
        for (const std::string& contents : c.mergedFiles) Attach(*high, contents);
        // Read from the file before the merge, so the expected result also covers attachments the
        // defects had before Attach.
        const std::optional<std::vector<std::string>> before = StoredAttachments(low->Id());
        const std::optional<std::vector<std::string>> taken = StoredAttachments(high->Id());
        ASSERT_TRUE(before && taken);
        // The ids are kept because compaction removes the merged record, and its pointer cannot be
        // used after that.
        const uint32_t lowId = low->Id();
        const uint32_t highId = high->Id();

        list_->selected = {high, low};
        prompts_.Expect(PromptAnswer::Ok).AllowUnscripted();
        CDefectBulkCommands(*list_).MergeDefects();
        ASSERT_TRUE(high->IsDeleted());
        // Counted between merge and compaction, so the check below concerns the compaction alone.
        const uint32_t records = AttachmentRecords();
        Compact();

        std::vector<std::string> expected = *before;
        // The survivor's own files come first and those taken over follow, as the merge adds the
        // reports at the end.
        expected.insert(expected.end(), taken->begin(), taken->end());
        EXPECT_EQ(StoredAttachments(lowId), expected);
        EXPECT_EQ(StoredAttachments(highId), std::nullopt);
        // Nothing the survivor names was deleted.
        EXPECT_EQ(AttachmentRecords(), records);

        // With the survivor deleted and compacted too, the records it named go with it.
        list_->selected = {&D(3)};
        prompts_.Expect(PromptAnswer::Ok).AllowUnscripted();
        CDefectBulkCommands(*list_).DeleteItems();
        // Still found by its id: until the compaction the defect is only marked.
        ASSERT_TRUE(Document().Defects().FindById(lowId)->IsDeleted());
        Compact();
        EXPECT_EQ(StoredAttachments(lowId), std::nullopt);
        // In the file, one record goes for each attachment the survivor named: with "a1" and "b1"
        // among them, both go now. Files in a folder are not records, so there the count stays.
        EXPECT_EQ(AttachmentRecords(), c.inFolder ? records : records - uint32_t(expected.size()));
        // One broken case is enough; the remaining ones would run on after it and bury the first
        // message.
        if (testing::Test::HasFailure()) return;
    }
}

// Without a merge, a deleted defect's attachment records go at the compaction; the survivor of an
// earlier merge keeps its own.
TEST_F(MergeCompactionTest, ADefectDeletedAloneTakesItsAttachmentRecordsWithItAtCompaction) {
    Restart(false);
    Attach(D(3), "a1");
    Attach(D(6), "b1");
    const uint32_t records = AttachmentRecords();
    const uint32_t highId = D(6).Id();
    list_->selected = {&D(6)};
    prompts_.Expect(PromptAnswer::Ok).AllowUnscripted();
    CDefectBulkCommands(*list_).DeleteItems();
    Compact();
    EXPECT_EQ(StoredAttachments(highId), std::nullopt);
    // Only the record of "b1" goes. The record of "a1" belongs to defect 3, which was not deleted.
    EXPECT_EQ(AttachmentRecords(), records - 1);
    EXPECT_EQ(StoredAttachments(D(3).Id())->back(), "a1");
}

// A duplicate names the attached files of the defect it copies: deleting and compacting either
// leaves the other's whole, and the second deletion takes the records.
TEST_F(MergeCompactionTest, ADuplicateKeepsTheAttachedFilesOfTheDefectItCopiedThroughCompaction) {
    for (const bool inFolder : {false, true}) {
        SCOPED_TRACE(inFolder ? "folder" : "file");
        Restart(inFolder);
        Attach(D(3), "a1");
        Attach(D(3), "a2");
        const uint32_t originalId = D(3).Id();
        // Taken before the duplication; the original and the copy are both compared with this
        // list.
        const std::vector<std::string> expected = *StoredAttachments(originalId);
        const uint32_t records = AttachmentRecords();
        Select({3});
        prompts_.AllowUnscripted();
        CDefectBulkCommands(*list_).DuplicateItems();
        // The copy is the newest record.
        CDefectRecord* copy = &D(3);
        // The copy has the highest record id. The search starts from the original, so if no copy
        // was made it ends there too, and the ASSERT after the loop reports it.
        for (uint32_t i = 1; i <= Defects().Count(); ++i) {
            CRecord* record = Defects().RecordAt(i);
            if (record->Id() > copy->Id()) copy = static_cast<CDefectRecord*>(record);
        }
        ASSERT_NE(copy->Id(), originalId);
        const uint32_t copyId = copy->Id();
        ASSERT_EQ(StoredAttachments(copyId), expected);

        list_->selected = {static_cast<CDefectRecord*>(Defects().FindById(originalId))};
        prompts_.Expect(PromptAnswer::Ok).AllowUnscripted();
        CDefectBulkCommands(*list_).DeleteItems();
        Compact();
        EXPECT_EQ(StoredAttachments(originalId), std::nullopt);
        EXPECT_EQ(StoredAttachments(copyId), expected);
        // The records were counted before the duplication, so the equal number also shows that the
        // copy shares the original's records and added none.
        EXPECT_EQ(AttachmentRecords(), records);

        list_->selected = {copy};
        prompts_.Expect(PromptAnswer::Ok).AllowUnscripted();
        CDefectBulkCommands(*list_).DeleteItems();
        Compact();
        // The copy was the last defect to name "a1" and "a2", so in the file both records go with
        // it. In a folder there were no records to lose.
        EXPECT_EQ(AttachmentRecords(), inFolder ? records : records - 2);
    }
}

namespace {

// Another station duplicates a defect with an attached file, or merges it into another, and
// closes the project; this station, which has not looked at the file since, then deletes the
// original for good (the deletion compaction makes) or marks it deleted and compacts. The
// defect the other station made or merged into names the attached file in the file: it stays
// for it, as it does for this station's own duplicate. An attachment folder's file stays
// through every deletion alike.
TEST_F(MergeCompactionTest, AnAttachedFileStaysForADefectAnotherStationDuplicatedOrMergedIt) {
    enum class Sharer { kOtherStationsDuplicate, kOtherStationsMerge, kOwnDuplicate };
    enum class Deletion { kFullDelete, kCompaction };
    struct Case {
        Sharer sharer;
        Deletion deletion;
        bool inFolder;
    };
    std::vector<Case> cases;
    // Every combination is run: three ways of sharing, two ways of deleting and two places for the
    // file, which makes twelve cases.
    for (const Sharer sharer :
         {Sharer::kOtherStationsDuplicate, Sharer::kOtherStationsMerge, Sharer::kOwnDuplicate}) {
        for (const Deletion deletion : {Deletion::kFullDelete, Deletion::kCompaction}) {
            for (const bool inFolder : {false, true}) cases.push_back({sharer, deletion, inFolder});
        }
    }
    // Takes the document as an argument because D() looks only at this station's defects, while
    // alice's station has its own objects for the same records.
    const auto numbered = [](CDBDoc& document, int32_t number) -> CDefectRecord* {
        for (uint32_t i = 1; i <= document.Defects().Count(); ++i) {
            auto* defect = static_cast<CDefectRecord*>(document.Defects().RecordAt(i));
            if (defect->GetNumber() == number) return defect;
        }
        return nullptr;
    };
    // The highest record id in a document, which right after a duplication is the id of the copy.
    const auto newest = [](CDBDoc& document) {
        uint32_t id = 0;
        for (uint32_t i = 1; i <= document.Defects().Count(); ++i) {
            id = std::max(id, document.Defects().RecordAt(i)->Id());
        }
        return id;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << (c.sharer == Sharer::kOtherStationsDuplicate ? "the other's duplicate"
                         : c.sharer == Sharer::kOtherStationsMerge   ? "the other's merge"
                                                                     : "own duplicate")
                     << ", " << (c.deletion == Deletion::kFullDelete ? "full delete" : "compaction")
                     << ", " << (c.inFolder ? "folder" : "file"));
        Restart(c.inFolder);
        Attach(D(3), "a1");
        const uint32_t originalId = D(3).Id();
        const uint32_t records = AttachmentRecords();

        uint32_t sharerId = 0;
        if (c.sharer == Sharer::kOwnDuplicate) {
            Select({3});
            prompts_.AllowUnscripted();
            CDefectBulkCommands(*list_).DuplicateItems();
            sharerId = newest(Document());
        } else {
            // The other station lives only in this block and is closed at its end, so it has left
            // the project before this station deletes anything.
            CDBDoc alice(clock_);
            ASSERT_TRUE(alice.OpenProject(path_, "alice", "alice"));
            // The command takes its document from the list, so a list over alice's document makes
            // it run at her station.
            ListDouble aliceList(alice);
            CDefectRecord* original = numbered(alice, 3);
            ASSERT_NE(original, nullptr);
            if (c.sharer == Sharer::kOtherStationsDuplicate) {
                aliceList.selected = {original};
                prompts_.AllowUnscripted();
                CDefectBulkCommands(aliceList).DuplicateItems();
                sharerId = newest(alice);
            } else {
                CDefectRecord* survivor = numbered(alice, 2);
                ASSERT_NE(survivor, nullptr);
                // The merge keeps the lowest id, so defect 2 must have the lower one for defect 3
                // to be the one merged away.
                ASSERT_LT(survivor->Id(), original->Id());
                aliceList.selected = {original, survivor};
                prompts_.Expect(PromptAnswer::Ok).AllowUnscripted();
                CDefectBulkCommands(aliceList).MergeDefects();
                ASSERT_TRUE(original->IsDeleted());
                sharerId = survivor->Id();
            }
            alice.Close();
        }
        ASSERT_NE(sharerId, originalId);
        // The premise of the case: the other defect names the attached file in the stored project
        // before the original is deleted.
        ASSERT_EQ(StoredAttachments(sharerId)->back(), "a1");

        // This station's own view of the original, as it was before the other station acted.
        auto* original = static_cast<CDefectRecord*>(Defects().FindById(originalId));
        ASSERT_NE(original, nullptr);
        if (c.deletion == Deletion::kFullDelete) {
            // This removes the record directly, without marking and without a prompt. The other
            // branch reaches the same end by the command and a compaction.
            ASSERT_EQ(Defects().DeleteRecord(original, false), dbNoError);
        } else {
            list_->selected = {original};
            prompts_.Expect(PromptAnswer::Ok).AllowUnscripted();
            CDefectBulkCommands(*list_).DeleteItems();
            Compact();
        }
        // For a folder this is the check that counts, as the number of attachment records says
        // nothing about files there.
        EXPECT_EQ(StoredAttachments(sharerId)->back(), "a1");
        // The original is gone but its attachment record is still there, kept for the defect that
        // names it now.
        EXPECT_EQ(AttachmentRecords(), records);
        if (testing::Test::HasFailure()) return;
    }
}

}  // namespace
