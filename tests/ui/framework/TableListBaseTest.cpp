/*
 * Tests the configuration list window through its commands, with a second store open on the same
 * project file to play another station. Commands go in through OnCmdMsg, and their effect is
 * checked in several places: the rows, the prompts shown, the file as the second store reads it,
 * the messages it receives and the broadcasts in the shell. The second station takes locks to make
 * records unavailable, while a write hook makes the project file fail. SetUp empties the second
 * station's message queue, so what a test reads there was caused by that test.
 */
#include <algorithm>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include "core/store/RecordStore.h"
#include "platform/File.h"
#include "records/project/UserRecord.h"
#include "records/project/UserTable.h"
#include "ui/framework/ListWindowFixture.h"

namespace {

// The type code under which configurations are locked and which their deletion messages carry.
constexpr uint32_t kConfigs = FourCharCode("scfg");

// The list with its rows 1 and 3 selected (Office desktop and Travel laptop) and a second
// station, alice's, holding a lock on Travel laptop.
class TableListBaseTest : public ListWindowFixture {
protected:
    void SetUp() override {
        ListWindowFixture::SetUp();
        // A failed ASSERT leaves just the function it stands in, so a fatal failure in the base
        // SetUp has to be looked for here before its results are used.
        if (HasFatalFailure()) return;
        frame = ShowConfigs();
        ASSERT_NE(frame, nullptr);
        frame->ListView()->SetRowSelected(1, true);
        frame->ListView()->SetRowSelected(3, true);
        office = frame->ListView()->RecordOfRow(1);
        laptop = frame->ListView()->RecordOfRow(3);
        server = frame->ListView()->RecordOfRow(2);
        // The station registers under the id of a user the project already holds, and the same id
        // later owns its locks.
        aliceId = document->Users().FindByLoginName("alice")->Id();
        ASSERT_EQ(alice.Open(Path()), dbNoError);
        ASSERT_EQ(alice.RegisterUser(aliceId), dbNoError);
        UserMessage message;
        while (alice.GetNextUserMessage(message) == dbNoError) CRecordStore::FreeUserMessage(message);
    }
    void TearDown() override {
        // The hook is process-wide and a failed ASSERT can leave a test before it removes its own,
        // so it is taken off here before anything is closed.
        platform::SetWriteHook(nullptr);
        alice.Close();
        ListWindowFixture::TearDown();
    }

    void AliceLocks(CRecord* record) {
        ASSERT_EQ(alice.LockRecord(kConfigs, record->Id(), aliceId), dbNoError);
    }
    // The ids alice reads as deleted (1003) from now on.
    std::vector<uint32_t> DeletedAliceReads() {
        // Reading uses the messages up: a second call returns just the ids posted since the first.
        // Messages of other kinds or lengths are skipped but still freed.
        std::vector<uint32_t> ids;
        UserMessage message;
        while (alice.GetNextUserMessage(message) == dbNoError) {
            if (message.kind == 1003 && message.data.size() == 8) {
                // The data is two 32-bit numbers, high byte first: the type code and then the
                // record id. Bytes 00 00 01 02 give 258. The top byte is widened before its shift
                // by 24, because 0x80 or more would not fit a signed int there.
                const uint32_t code = (uint32_t(message.data[0]) << 24) | (message.data[1] << 16) |
                                      (message.data[2] << 8) | message.data[3];
                EXPECT_EQ(code, kConfigs);
                ids.push_back((uint32_t(message.data[4]) << 24) | (message.data[5] << 16) |
                              (message.data[6] << 8) | message.data[7]);
            }
            CRecordStore::FreeUserMessage(message);
        }
        return ids;
    }
    // Whether a fresh reader of the file sees the configuration marked deleted.
    bool MarkedOnDisk(uint32_t id) {
        // The table is loaded through the second station's store, so the answer comes from the
        // file and not from the document's own records. A deleted record is still found and
        // carries its mark; an id that is not found answers false.
        CSystemTable fresh(nullptr);
        fresh.SetStore(&alice);
        fresh.LoadAll(false);
        CRecord* record = fresh.FindById(id);
        return record != nullptr && record->IsDeleted();
    }
    int ChangeNotices() {
        // Counts from the start of the fixture, so tests take the number before an action and
        // compare it with the number after.
        return static_cast<int>(std::count_if(
            shell.broadcasts.begin(), shell.broadcasts.end(),
            [](const auto& b) { return b.code == BroadcastCode::kTestConfigChanged; }));
    }

    // The record pointers are taken from the list's rows in SetUp and are not freed here.
    CSystemListFrame* frame = nullptr;
    CRecord* office = nullptr;
    CRecord* laptop = nullptr;
    CRecord* server = nullptr;
    uint32_t aliceId = 0;
    CRecordStore alice;
};

TEST_F(TableListBaseTest, DuplicateLeavesOutWhatAnotherStationHoldsAndKeepsTheSelection) {
    // Of the two selected records just Office desktop is free to copy, so 3 rows become 4 and its
    // name appears twice. The selection stays on the originals, including the locked one, and does
    // not move to the copy.
    AliceLocks(laptop);
    prompts.Expect(platform::PromptAnswer::Ok);
    frame->OnCmdMsg(CRecordListFrame::kDuplicateCommand, nullptr);
    ASSERT_EQ(prompts.Shown().size(), 1u);
    EXPECT_EQ(prompts.Shown()[0].text,
              "One or more test configs will not be duplicated because they are in use by "
              "another user.");
    EXPECT_EQ(frame->GetRecords().size(), 4u);
    std::vector<std::string> names = Names(frame->GetRecords());
    EXPECT_EQ(std::count(names.begin(), names.end(), "Office desktop"), 2);
    EXPECT_EQ(frame->GetSelectedRecords(), (std::vector<CRecord*>{office, laptop}));
    EXPECT_TRUE(DeletedAliceReads().empty()) << "adds post nothing";
}

TEST_F(TableListBaseTest, DeleteAsksStoresFirstThenAnnouncesAndPostsEachRecord) {
    frame->ListView()->SetRowSelected(2, true);  // all three
    AliceLocks(laptop);
    // Two prompts come in this order: the notice about the locked record, then the question.
    // Cancel on the question must leave all 3 rows.
    prompts.Expect(platform::PromptAnswer::Ok).Expect(platform::PromptAnswer::Cancel);
    frame->OnCmdMsg(CRecordListFrame::kDeleteCommand, nullptr);
    ASSERT_EQ(prompts.Shown().size(), 2u);
    EXPECT_EQ(prompts.Shown()[0].text,
              "One or more test configurations will not be deleted because they are in use by "
              "another user.");
    EXPECT_EQ(prompts.Shown()[1].text,
              "Are you sure that you want to delete the selected items(s)? There is no undo "
              "available.");
    EXPECT_EQ(prompts.Shown()[1].defaultAnswer, platform::PromptAnswer::Cancel);
    EXPECT_EQ(frame->GetRecords().size(), 3u) << "Cancel deletes nothing";

    // Counted after the cancelled attempt, so the difference below belongs to the second one
    // alone: two records deleted, one broadcast.
    const int notices = ChangeNotices();
    prompts.Expect(platform::PromptAnswer::Ok).Expect(platform::PromptAnswer::Ok);
    frame->OnCmdMsg(CRecordListFrame::kDeleteCommand, nullptr);
    EXPECT_EQ(Names(frame->GetRecords()), (std::vector<std::string>{"Travel laptop"}));
    // The records are still read after their deletion, so they must outlive their rows in the
    // list.
    EXPECT_TRUE(MarkedOnDisk(office->Id()));
    EXPECT_TRUE(MarkedOnDisk(server->Id()));
    EXPECT_FALSE(MarkedOnDisk(laptop->Id()));
    std::vector<uint32_t> posted = DeletedAliceReads();
    // Both sides are sorted because the order in which the two deletions are posted is not part of
    // the check.
    std::sort(posted.begin(), posted.end());
    std::vector<uint32_t> expected{office->Id(), server->Id()};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(posted, expected);
    EXPECT_EQ(ChangeNotices(), notices + 1);
}

TEST_F(TableListBaseTest, ARecordWhoseDeleteCouldNotBeWrittenKeepsItsRow) {
    const std::string project = Path();
    // Writes fail for the project file alone; a call for another path gets the default decision.
    // The path is captured by value, so the hook does not depend on a local of the test.
    platform::SetWriteHook([project](const platform::WriteHookCall& call) {
        platform::WriteHookDecision decision;
        if (call.path == project) decision.action = platform::WriteHookDecision::Fail;
        return decision;
    });
    // The one scripted answer is for the question. The failure message after it has no script, so
    // unscripted prompts are allowed.
    prompts.AllowUnscripted();
    prompts.Expect(platform::PromptAnswer::Ok);
    const int notices = ChangeNotices();
    frame->OnCmdMsg(CRecordListFrame::kDeleteCommand, nullptr);
    platform::SetWriteHook(nullptr);
    EXPECT_EQ(frame->GetRecords().size(), 3u);
    // The mark in memory has to agree with the file: after a failed write the record must not be
    // left looking deleted.
    EXPECT_FALSE(office->IsDeleted());
    EXPECT_FALSE(laptop->IsDeleted());
    const std::vector<platform::Prompt> shown = prompts.Shown();
    ASSERT_GE(shown.size(), 2u);
    EXPECT_NE(shown.back().text.find("occured while updating the item in the database. The item "
                                     "was not updated."),
              std::string::npos);
    // The messages are counted by their text, since other prompts may appear as well. Two records
    // fail here, yet the text must come up once.
    int failures = 0;
    for (const platform::Prompt& prompt : shown) {
        failures += prompt.text.find("was not updated") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(failures, 1) << "one message after the loop";
    EXPECT_EQ(ChangeNotices(), notices) << "nothing was deleted";
    EXPECT_TRUE(DeletedAliceReads().empty());
}

TEST_F(TableListBaseTest, ACopyTheTableRefusesIsFreedAndSaidOnce) {
    const std::string project = Path();
    platform::SetWriteHook([project](const platform::WriteHookCall& call) {
        platform::WriteHookDecision decision;
        if (call.path == project) decision.action = platform::WriteHookDecision::Fail;
        return decision;
    });
    prompts.AllowUnscripted();
    frame->OnCmdMsg(CRecordListFrame::kDuplicateCommand, nullptr);
    platform::SetWriteHook(nullptr);
    // Both copies fail, so the rows and the document's table must each stay at 3. Checking both
    // catches a copy that is dropped from one and left in the other.
    EXPECT_EQ(frame->GetRecords().size(), 3u);
    EXPECT_EQ(document->TestConfigs().Count(), 3u);
    int failures = 0;
    for (const platform::Prompt& prompt : prompts.Shown()) {
        failures += prompt.text.find("occured while adding the item to the database. The item was "
                                     "not added.") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(frame->GetSelectedRecords(), (std::vector<CRecord*>{office, laptop}));
}

TEST_F(TableListBaseTest, TheListFollowsThePanesSizeAndThePaneTheFrames) {
    frame->resize(600, 400);
    // The first resize is only a baseline. Pending events are handled before measuring, so that
    // the layout has settled and the later difference is exactly 100 by 50.
    QApplication::processEvents();
    const QSize list = frame->ListView()->size();
    const QPoint at = frame->ListView()->pos();
    frame->resize(700, 450);
    QApplication::processEvents();
    EXPECT_EQ(frame->ListView()->size(), list + QSize(100, 50));
    EXPECT_EQ(frame->ListView()->pos(), at);
}

TEST_F(TableListBaseTest, EnterOpensEditOrViewAsTheBoldButtonSays) {
    struct Case {
        bool doubleClickEdits;
        RecordWindowMode mode;
    };
    for (const Case c : {Case{true, RecordWindowMode::kEdit}, Case{false, RecordWindowMode::kView}}) {
        ASSERT_EQ(document->SetDoubleClickEdits(c.doubleClickEdits), dbNoError);
        // Changing the setting in the document does not by itself reach the buttons in this test;
        // the broadcast is sent by hand before their fonts are read.
        frame->OnBroadcast(CRecordListFrame::kFontsBroadcast, nullptr);
        QAbstractButton* view = frame->Pane()->Button(CTableButtonPane::kViewButton);
        QAbstractButton* edit = frame->Pane()->Button(CTableButtonPane::kEditButton);
        EXPECT_EQ(edit->font().bold(), c.doubleClickEdits);
        EXPECT_EQ(view->font().bold(), !c.doubleClickEdits);
        // Cleared on each pass, so that exactly one window is expected and index 0 is the one this
        // key press opened.
        recordWindows.openedWindows.clear();
        QTest::keyClick(frame->ListView(), Qt::Key_Return);
        ASSERT_EQ(recordWindows.openedWindows.size(), 1u);
        EXPECT_EQ(recordWindows.openedWindows[0].mode, c.mode);
        EXPECT_EQ(recordWindows.openedWindows[0].kind, RecordWindowKind::kTestConfig);
    }
}

TEST_F(TableListBaseTest, OneSelectedOpensOnAllRowsAtItsPlaceSeveralOpenOnThemselves) {
    // The 3 configurations of the project and these 7 make 10 rows.
    for (int i = 0; i < 7; ++i) AddConfig("Extra " + std::to_string(i), "Zz" + std::to_string(i));
    ASSERT_EQ(frame->GetRecords().size(), 10u);
    frame->ClearSelection();
    frame->ListView()->SetRowSelected(3, true);
    frame->OnCmdMsg(CRecordListFrame::kViewCommand, nullptr);
    ASSERT_EQ(recordWindows.openedWindows.size(), 1u);
    EXPECT_EQ(recordWindows.openedWindows[0].records, frame->GetRecords());
    // Positions count from 1 like the rows, so row 3 of the full list opens at position 3.
    EXPECT_EQ(recordWindows.openedWindows[0].position, 3);

    // Row 3 is still selected, so rows 3, 5 and 9 make three records. With several selected the
    // window gets those alone and starts at the first, whatever its row.
    frame->ListView()->SetRowSelected(5, true);
    frame->ListView()->SetRowSelected(9, true);
    frame->OnCmdMsg(CRecordListFrame::kEditCommand, nullptr);
    ASSERT_EQ(recordWindows.openedWindows.size(), 2u);
    EXPECT_EQ(recordWindows.openedWindows[1].records, frame->GetSelectedRecords());
    EXPECT_EQ(recordWindows.openedWindows[1].records.size(), 3u);
    EXPECT_EQ(recordWindows.openedWindows[1].position, 1);
    EXPECT_EQ(recordWindows.openedWindows[1].mode, RecordWindowMode::kEdit);
}

TEST_F(TableListBaseTest, TheEditMenuItemsTakeTheListsTextsAndNeedASelection) {
    struct Case {
        uint32_t id;
        const char* text;
    };
    const Case cases[] = {
        {CRecordListFrame::kViewCommand, "View Test Configs"},
        {CRecordListFrame::kEditCommand, "Edit Test Configs"},
        {CRecordListFrame::kDuplicateCommand, "Duplicate Test Configs"},
        {CRecordListFrame::kDeleteCommand, "Delete Test Config"},
    };
    for (const Case& c : cases) {
        // A non-null update asks for the command's state and text, where the other tests pass null
        // to carry the command out.
        platform::CCmdUI update(c.id);
        ASSERT_TRUE(frame->OnCmdMsg(c.id, &update));
        EXPECT_TRUE(update.IsEnabled());
        EXPECT_EQ(update.Text().value_or(""), c.text);
    }
    frame->ClearSelection();
    for (const Case& c : cases) {
        platform::CCmdUI update(c.id);
        frame->OnCmdMsg(c.id, &update);
        EXPECT_FALSE(update.IsEnabled()) << c.text;
    }
    EXPECT_FALSE(frame->Pane()->Button(CTableButtonPane::kViewButton)->isEnabled());
    EXPECT_TRUE(frame->Pane()->Button(CTableButtonPane::kAddButton)->isEnabled())
        << "Add needs its right and the document's New command, never a selection";
}

}  // namespace
