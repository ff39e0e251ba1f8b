// Closing a project: the order in which it is taken down, unsent mail, the list windows
// remembered for the next open, and a document let go of without closing.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "DocOpenSupport.h"
#include "core/store/Stations.h"
#include "records/project/AccessControl.h"
#include "records/project/UserRecord.h"

namespace {

using namespace doctest;
using fakes::FakeRecordListFrame;
using fakes::FakeWebSession;
using platform::PromptAnswer;

// Compared whole with the text of the prompt shown, so a change of wording in the program has to
// be made here too.
const std::string kSaveQueuesQuestion =
    "Korrin has not finished sending e-mail notifications. Would you like to save the mail "
    "queues and resume sending the next time you start Korrin?";

// Adds web sessions that write to the shared journal, and reads the user record back from the
// project file, so that the tests can check both the order of a close and what it left stored.
class DocCloseTest : public DocOpenFixture {
protected:
    // The document owns the session. The pointer returned is good only until the document is
    // closed or destroyed, since both delete its sessions.
    FakeWebSession* AddSession(CDBDoc& document, uint32_t userId) {
        auto session = std::make_unique<FakeWebSession>(userId);
        session->journal = &services.journal;
        FakeWebSession* raw = session.get();
        document.AddWebSession(std::move(session));
        return raw;
    }

    // Reads the record's stored body at path, not the document's copy, so it shows what was really
    // written and still works after the document has closed.
    uint32_t StoredLastLogout(uint32_t userId) {
        const std::vector<uint8_t> body = StoredBody(path, kUser, userId);
        CUserRecord user(nullptr, body.data(), body.size());
        return user.GetLastLogout();
    }
};

TEST_F(DocCloseTest, CloseTakesTheProjectDownInItsOrder) {
    MakeProject(1);
    // With 0 the queues are saved without a question, which is why no prompt is expected below.
    preferences.PromptToBackupQueues = 0;
    auto document = OpenAsAdmin();
    const uint32_t admin = document->GetCurrentUserId();
    document->ShowListWindow(ListWindowKind::kFilters);
    AddSession(*document, 7);
    AddSession(*document, 9);
    services.mail.smtp.messageCount = 2;
    ASSERT_EQ(StoredLastLogout(admin), 0u);
    // Drops what opening and the set-up journaled, so that the list below holds the close alone.
    services.journal.clear();

    document->Close();
    // The mail thread stops before the queues are saved and emptied. Both queues are saved, though
    // only the smtp one holds messages. Windows go before the sessions, and each session saves its
    // user record before it is deleted.
    EXPECT_EQ(services.journal,
              (std::vector<std::string>{
                  "stop mail thread", "save queue", "save queue", "remove all", "remove all",
                  "close all record windows", "list 141: Close", "list 147: Close",
                  "session 7: SaveUserRecord", "session 7: deleted", "session 9: SaveUserRecord",
                  "session 9: deleted"}));
    EXPECT_TRUE(prompts.Shown().empty());
    // A two-byte count, then four bytes for each window's kind, low byte first: 2 windows, 0x8D =
    // 141 and 0x93 = 147, the numbers journaled above.
    EXPECT_EQ(preferences.WindowPos,
              (std::vector<unsigned char>{0x02, 0x00, 0x8D, 0x00, 0x00, 0x00, 0x93, 0x00, 0x00,
                                          0x00}));
    // The closed document still exists, and its getters must give null instead of pointers to what
    // was taken down.
    EXPECT_EQ(document->GetListFrame(ListWindowKind::kDefects), nullptr);
    EXPECT_EQ(document->GetListFrame(ListWindowKind::kFilters), nullptr);
    EXPECT_TRUE(document->WebSessions().empty());
    EXPECT_EQ(document->GetRecordStore(), nullptr);
    EXPECT_EQ(document->GetTable(FourCharCode("dfct")), nullptr);
    EXPECT_EQ(document->GetPickList(FourCharCode("type")), nullptr);
    EXPECT_EQ(document->GetAccessControl(), nullptr);
    EXPECT_FALSE(document->Periodic().periodicWork);

    // The log-out is stamped and stored; nobody stays registered.
    EXPECT_NE(StoredLastLogout(admin), 0u);
    // Checked before the document is destroyed, so it is the close itself that has to let go of
    // the file.
    ExpectFileLeftFree(path);
    document.reset();
}

TEST_F(DocCloseTest, TheLogOutIsToldToTheOtherStationsOnce) {
    MakeProject(1);
    auto document = OpenAsAdmin();
    const uint32_t admin = document->GetCurrentUserId();
    // A second station on the same file, opened after the log-in, so the close's change is the one
    // message it finds.
    CRecordStore other;
    ASSERT_EQ(other.Open(path), dbNoError);

    document->Close();
    UserMessage message;
    ASSERT_EQ(other.GetNextUserMessage(message), dbNoError);
    EXPECT_EQ(message.kind, kRecordChangedMessage);
    EXPECT_EQ(message.sender, admin);
    // The table's code, then the record's id in four bytes, high byte first. The cast holds for
    // ids below 256.
    EXPECT_EQ(message.data, (std::vector<uint8_t>{'u', 's', 'e', 'r', 0, 0, 0, uint8_t(admin)}));
    EXPECT_EQ(other.GetNextUserMessage(message), dbNoMessage);
}

TEST_F(DocCloseTest, TheWindowStackIsRememberedBottomToTopAndClosedInKindOrder) {
    MakeProject(1);
    auto document = OpenAsAdmin();  // the defect list
    document->ShowListWindow(ListWindowKind::kWorkbook);
    document->ShowListWindow(ListWindowKind::kFilters);
    document->ShowListWindow(ListWindowKind::kDefects);  // to the top
    document->Close();
    // Showing the defect list again raises it instead of adding a second entry: bottom to top the
    // stack is 0x92 (workbook), 0x93 (filters), 0x8D (defects).
    EXPECT_EQ(preferences.WindowPos,
              (std::vector<unsigned char>{0x03, 0x00, 0x92, 0x00, 0x00, 0x00, 0x93, 0x00, 0x00,
                                          0x00, 0x8D, 0x00, 0x00, 0x00}));
    // Neither the stack's order nor that of the stored numbers: filters (147) close before the
    // workbook (146).
    EXPECT_EQ(services.listWindows.closed,
              (std::vector<ListWindowKind>{ListWindowKind::kDefects, ListWindowKind::kFilters,
                                           ListWindowKind::kWorkbook}));
}

// Only a No to the question loses the mail. Where the question is turned off or nobody can be
// asked, the queues are saved, and with nothing queued there is neither a question nor a save.
TEST_F(DocCloseTest, UnsentMailIsKeptUnlessTheUserDropsIt) {
    struct Case {
        const char* name;
        int32_t promptToBackup;
        bool interactive;
        std::optional<PromptAnswer> answer;  // the question's answer; nothing: not asked
        uint32_t queued;
        int saves;
    };
    const Case cases[] = {
        {"asks, Yes", 1, true, PromptAnswer::Yes, 3, 1},
        {"asks, No", 1, true, PromptAnswer::No, 3, 0},
        {"never asks", 0, true, std::nullopt, 3, 1},
        {"nobody to ask", 1, false, std::nullopt, 3, 1},
        {"nothing queued", 1, true, std::nullopt, 0, 0},
    };
    MakeProject(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh fakes for each case, so the call counts start at zero. The document is declared
        // after them and so is destroyed before them.
        fakes::FakeServices local;
        ScriptedPromptService answers;
        ScopedPromptService use(answers);
        answers.SetInteractive(c.interactive);
        if (c.answer) answers.Expect(*c.answer);
        preferences.PromptToBackupQueues = c.promptToBackup;
        // The thread is stopped whatever the preference that starts it says.
        preferences.SetBackgroundMail(0);

        auto document = OpenAsAdmin();
        EXPECT_EQ(local.mail.startThreadCalls, 0);
        local.mail.mapi.messageCount = c.queued;
        document->Close();
        EXPECT_EQ(local.mail.stopThreadCalls, 1);
        if (c.answer) {
            ASSERT_EQ(answers.Shown().size(), 1u);
            EXPECT_EQ(answers.Shown()[0].text, kSaveQueuesQuestion);
            EXPECT_EQ(answers.Shown()[0].buttons, platform::PromptButtons::YesNo);
        } else {
            EXPECT_TRUE(answers.Shown().empty());
        }
        EXPECT_EQ(local.mail.mapi.saveCalls, c.saves);
        EXPECT_EQ(local.mail.smtp.saveCalls, c.saves);
        // The queue is emptied whatever the answer; the answer decides only whether it was saved
        // first.
        EXPECT_EQ(local.mail.mapi.messageCount, 0u);
    }
}

// A list window that reads the document while it stores its placement and goes.
class ReadingListFrame : public FakeRecordListFrame {
public:
    // Reads the document first, because the base Close destroys this frame. A missing access
    // control leaves allowed false, so the test fails instead of crashing.
    void Close() override {
        if (CAccessControl* access = document->GetAccessControl()) {
            allowed = access->IsAllowed(kRightViewUsers);
        }
        named = document->GetProjectName(name);
        FakeRecordListFrame::Close();  // destroys this frame
    }
    // References to the test's own variables, which outlive the frame and can be read once it is
    // gone.
    bool& allowed;
    bool& named;
    std::string& name;
    ReadingListFrame(ListWindowKind kind, bool& allowed, bool& named, std::string& name)
        : FakeRecordListFrame(kind), allowed(allowed), named(named), name(name) {}
};

TEST_F(DocCloseTest, AListWindowStillReachesTheAccessControlAndProjectWhileItCloses) {
    MakeProject(1);
    auto document = OpenAsAdmin();
    bool allowed = false;
    bool named = false;
    std::string name;
    auto frame = std::make_unique<ReadingListFrame>(ListWindowKind::kUsers, allowed, named, name);
    frame->document = document.get();
    frame->owner = &services.listWindows;
    // Registered with the document by plain pointer; the stack takes ownership on the next line.
    document->SetListFrame(ListWindowKind::kUsers, frame.get());
    services.listWindows.stack.push_back(std::move(frame));

    document->Close();
    EXPECT_TRUE(allowed);
    EXPECT_TRUE(named);
    EXPECT_EQ(services.listWindows.closed.back(), ListWindowKind::kUsers);
}

TEST_F(DocCloseTest, ADocumentLetGoOfWithoutClosingLeavesNothingBehind) {
    MakeProject(1);
    auto document = OpenAsAdmin();
    document->ShowListWindow(ListWindowKind::kFilters);
    bool sessionGone = false;
    AddSession(*document, 7)->destroyed = &sessionGone;
    services.mail.mapi.messageCount = 2;
    services.journal.clear();

    document.reset();
    // No queue is saved, although two messages wait, and the session is deleted without saving its
    // user record: those steps belong to Close. The thread and the list windows are still taken
    // down.
    EXPECT_EQ(services.journal,
              (std::vector<std::string>{"stop mail thread", "list 141: Close", "list 147: Close",
                                        "session 7: deleted"}));
    EXPECT_TRUE(sessionGone);
    EXPECT_TRUE(services.listWindows.stack.empty());
    EXPECT_TRUE(preferences.WindowPos.empty());  // only a close remembers the windows
    ExpectFileLeftFree(path);
}

TEST_F(DocCloseTest, ASingleUserProjectClosesWithoutALogOut) {
    MakeProject(0);
    CDBDoc document(clock);
    ASSERT_TRUE(document.OpenProject(path, std::nullopt, std::nullopt));
    document.Close();
    // Without a log-out the rest of the close still runs: record windows are closed and the one
    // open list, the defects (0x8D), is remembered.
    EXPECT_EQ(services.shell.closeAllRecordWindows, 1);
    EXPECT_EQ(preferences.WindowPos,
              (std::vector<unsigned char>{0x01, 0x00, 0x8D, 0x00, 0x00, 0x00}));
    ExpectFileLeftFree(path);
}

}  // namespace
