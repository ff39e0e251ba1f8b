/*
 * Drives the test configuration list as a user would and checks its rows, title, selection, stored
 * placement and reaction to rights. Each test gets its own project copy from the fixture, shows
 * the list through the document and then works on the frame and its list view. Changes to records
 * reach the window through the document's notifications. Placement and columns go through the
 * process's key store, which the tests share, so the fixture resets that value before each one. A
 * closed frame is freed only by deferred deletion, so tests that reopen the list call
 * FlushDeletes() after closing and must not touch the old pointer from then on.
 */
#include <string>
#include <vector>

#include <QApplication>
#include <QAbstractButton>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include "core/RecordTable.h"
#include "platform/KeyStore.h"
#include "platform/qt/CommandTarget.h"
#include "records/project/AccessControl.h"
#include "records/project/UserGroupRecord.h"
#include "records/project/UserGroupTable.h"
#include "records/project/UserRecord.h"
#include "records/project/UserTable.h"
#include "support/StoredValue.h"
#include "ui/framework/ListWindowFixture.h"

namespace {

// Asks for the size first, with no buffer, and then fetches that many bytes. A missing key or
// value gives an empty string.
std::string StoredPlacement(const char* name) {
    platform::KeyStore store = platform::KeyStore::ForProcess();
    platform::KeyStore::Key key;
    if (store.OpenKey("Software\\Velmora Software\\Korrin Web", false, key) != 0) return {};
    uint32_t size = 0;
    if (store.QueryValue(key, name, nullptr, nullptr, &size) != 0) return {};
    std::string bytes(size, '\0');
    store.QueryValue(key, name, nullptr, bytes.data(), &size);
    return bytes;
}

using RecordListFrameTest = ListWindowFixture;

TEST_F(RecordListFrameTest, ShownThroughTheDocumentItListsTheConfigurationsAndCountsTheSelection) {
    CSystemListFrame* frame = ShowConfigs();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->IsVisible());
    EXPECT_EQ(frame->windowTitle().toStdString(), "Test Configs - (3 items, 0 selected)");
    // No stored layout: sorted by the second column, Brand.
    EXPECT_EQ(Names(frame->GetRecords()),
              (std::vector<std::string>{"Office desktop", "Build server", "Travel laptop"}));
    // Columns count from 1 here, and so do the rows passed to SetRowSelected below: rows 1 and 3
    // are the first and the last of the three.
    EXPECT_EQ(frame->ListView()->PrimarySortColumn(), 2);

    frame->ListView()->SetRowSelected(1, true);
    frame->ListView()->SetRowSelected(3, true);
    EXPECT_EQ(frame->windowTitle().toStdString(), "Test Configs - (3 items, 2 selected)");
    EXPECT_EQ(Names(frame->GetSelectedRecords()),
              (std::vector<std::string>{"Office desktop", "Travel laptop"}));

    frame->move(40, 30);
    // The position is read back from the frame, so the later check compares what the window itself
    // reports before and after the second show.
    const QPoint at = frame->pos();
    EXPECT_EQ(ShowConfigs(), frame) << "a second show brings the same window up";
    EXPECT_EQ(frame->pos(), at);
}

TEST_F(RecordListFrameTest, WithoutTheRightsTheListIsHiddenNotDestroyedAndEnterOnlyViews) {
    CSystemListFrame* frame = ShowConfigs();
    ASSERT_NE(frame, nullptr);
    // Makes a double click edit, which turns the Edit button bold. The check before the first
    // login confirms that starting point, without which the later change to View would prove
    // nothing.
    ASSERT_EQ(document->SetDoubleClickEdits(true), dbNoError);
    // Gives each user a group of their own with a single right withheld; rights are stored as the
    // ones taken away. The group is added before its id is used, and the membership is entered on
    // both sides, in the user and in the group. A failed ASSERT leaves only this lambda, not the
    // test.
    const auto addUser = [&](const char* login, uint32_t withheld) {
        auto* group = static_cast<CUserGroupRecord*>(document->UserGroups().CreateRecord());
        group->SetName(std::string(login) + "'s group");
        group->GetDisabledRights().InsertAt(1, CDynamicArray::kEndIndex, &withheld);
        ASSERT_EQ(document->UserGroups().AddRecord(group), dbNoError);
        auto* user = static_cast<CUserRecord*>(document->Users().CreateRecord());
        ASSERT_TRUE(user->SetLoginName(login));
        ASSERT_TRUE(user->SetPassword(login));
        user->SetGroupId(group->Id());
        ASSERT_EQ(document->Users().AddRecord(user), dbNoError);
        ASSERT_EQ(group->AddUser(user->Id()), dbNoError);
    };
    addUser("carol", kRightEditTestConfigs);
    addUser("dave", kRightViewTestConfigs);
    ASSERT_TRUE(frame->Pane()->Button(CTableButtonPane::kEditButton)->font().bold());

    // Without the Edit right Enter views, and the View button is the bold one.
    ASSERT_EQ(document->LogIn("carol", "carol"), CAccessControl::kLoggedIn);
    EXPECT_TRUE(frame->IsVisible());
    EXPECT_TRUE(frame->Pane()->Button(CTableButtonPane::kViewButton)->font().bold());
    EXPECT_FALSE(frame->Pane()->Button(CTableButtonPane::kEditButton)->font().bold());
    frame->ListView()->SetRowSelected(1, true);
    QTest::keyClick(frame->ListView(), Qt::Key_Return);
    ASSERT_EQ(recordWindows.openedWindows.size(), 1u);
    EXPECT_EQ(recordWindows.openedWindows[0].mode, RecordWindowMode::kView);
    // A double click on a row opens it the same way, once.
    recordWindows.openedWindows.clear();
    CRecordListView* view = frame->ListView();
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                       view->visualRect(view->model()->index(1, 0)).center());
    ASSERT_EQ(recordWindows.openedWindows.size(), 1u);
    EXPECT_EQ(recordWindows.openedWindows[0].mode, RecordWindowMode::kView);
    // The model's rows count from 0 and record positions from 1, so model row 1 opens position 2.
    EXPECT_EQ(recordWindows.openedWindows[0].position, 2);

    // Without the View right the window hides and stays, also when asked for again.
    ASSERT_EQ(document->LogIn("dave", "dave"), CAccessControl::kLoggedIn);
    EXPECT_FALSE(frame->IsVisible());
    // The same pointer comes back, which shows the frame was hidden and not closed and rebuilt.
    EXPECT_EQ(ShowConfigs(), frame);
    EXPECT_FALSE(frame->IsVisible());
}

TEST_F(RecordListFrameTest, ClosedByTheUserItStoresPlacementAndColumnsAndComesBackWithThem) {
    CSystemListFrame* frame = ShowConfigs();
    ASSERT_NE(frame, nullptr);
    CRecord* listed = frame->GetRecords().front();
    frame->ListView()->SetColumn(1, CRecordListView::kInsertColumnCode);
    frame->move(70, 40);
    frame->close();
    // Checked before FlushDeletes(): the document forgets the frame and the records drop it during
    // close() itself, not when the frame is freed later.
    EXPECT_EQ(document->GetListFrame(ListWindowKind::kTestConfigs), nullptr);
    EXPECT_EQ(listed->GetChildList().Count(), 0u) << "the window left every record";
    FlushDeletes();

    const std::string stored = StoredPlacement("ConfigListPos");
    // The column layout starts at byte 22, after the placement. Its numbers have the high byte
    // first, so bytes 22 and 23 hold the version and byte 25 is the low half of the column count.
    ASSERT_GT(stored.size(), 22u);
    EXPECT_EQ(static_cast<uint8_t>(stored[22]), 0x01);  // the layout's version 258
    EXPECT_EQ(static_cast<uint8_t>(stored[23]), 0x02);
    EXPECT_EQ(static_cast<uint8_t>(stored[25]), 4);     // four columns

    // Deleted after the window went: nothing reaches the freed frame.
    document->NotifyRecordDeleted(FourCharCode("scfg"), listed);

    CSystemListFrame* again = ShowConfigs();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->ListView()->GetColumnCount(), 4);
    EXPECT_EQ(again->ListView()->GetColumn(1)->caption, "<not set>");
    // The sort follows the column and not its number: Brand was 2, and the column inserted before
    // it makes it 3.
    EXPECT_EQ(again->ListView()->PrimarySortColumn(), 3) << "the sort column moved with Brand";
    EXPECT_EQ(again->pos(), QPoint(70, 40));
}

TEST_F(RecordListFrameTest, AListWindowComesBackWhereItWasClosed) {
    // A list window shown first, so that the ones after it would step away from it.
    ASSERT_NE(ShowConfigs(), nullptr);
    for (int time = 1; time <= 2; ++time) {
        SCOPED_TRACE(time);
        // In the first pass this is the window already open; in the second it is the one the first
        // pass brought back, so a window placed from the store is itself closed and restored.
        CSystemListFrame* frame = ShowConfigs();
        ASSERT_NE(frame, nullptr);
        frame->move(50, 60);
        frame->close();
        FlushDeletes();
        CSystemListFrame* again = ShowConfigs();
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(again->pos(), QPoint(50, 60));
    }
}

TEST_F(RecordListFrameTest, AddsLandOnTheirSortedRowAndUnlistedDeletionsChangeNothing) {
    CSystemListFrame* frame = ShowConfigs();
    ASSERT_NE(frame, nullptr);
    CSystemRecord* added = AddConfig("Print room", "Epson");
    EXPECT_EQ(frame->ListView()->RecordOfRow(2), added);  // Dell, Epson, HP, Lenovo
    EXPECT_EQ(frame->ListView()->RowCount(), 4);
    EXPECT_EQ(frame->windowTitle().toStdString(), "Test Configs - (4 items, 0 selected)");

    // Never added to the table, so the list has no row for it and must ignore the deletion.
    CSystemRecord unlisted(document.get());
    frame->OnRecordDeleted(&unlisted);
    EXPECT_EQ(frame->ListView()->RowCount(), 4);

    document->NotifyRecordDeleted(FourCharCode("scfg"), added);
    EXPECT_EQ(frame->ListView()->RowCount(), 3);
    EXPECT_EQ(frame->GetRecords().size(), 3u);
    // The notification takes the record out of the list but does not free it, so it can still be
    // asked here.
    EXPECT_EQ(added->GetChildList().Count(), 0u);
}

// A record added while the list is open takes the row a fill of the list would give it, also
// among records it sorts equal with.
TEST_F(RecordListFrameTest, AnAddedRecordTakesTheRowAFillGivesIt) {
    CSystemListFrame* frame = ShowConfigs();
    ASSERT_NE(frame, nullptr);
    const struct {
        const char* name;
        const char* brand;
    } adds[] = {
        {"Print room", "Epson"},     {"Office desktop", "Dell"}, {"Office desktop", "Dell"},
        {"Build server", "HP"},      {"Alpha", "HP"},            {"Office desktop", "Dell"},
        {"Travel laptop", "Lenovo"}, {"Print room", "Epson"},
    };
    for (const auto& add : adds) {
        SCOPED_TRACE(std::string(add.name) + " " + add.brand);
        AddConfig(add.name, add.brand);
        // The rows are saved as the insertion left them, then SetTable fills the list anew.
        // Comparing record pointers and not names tells apart records whose texts are the same.
        const std::vector<CRecord*> rows = frame->GetRecords();
        EXPECT_EQ(frame->ListView()->RowCount(), static_cast<int>(rows.size()));
        frame->SetTable(&document->TestConfigs());
        EXPECT_EQ(frame->GetRecords(), rows);
    }
}

TEST_F(RecordListFrameTest, RefreshKeepsTheSelectionAndTheTopRow) {
    // 37 and the demo's 3 make 40 rows. Numbering the brands from 10 keeps them at two digits, so
    // sorting by text gives the order of creation: row 1 is Brand10 and row 12 is Brand21.
    for (int i = 0; i < 37; ++i) AddConfig("Extra " + std::to_string(i), "Brand" + std::to_string(10 + i));
    CSystemListFrame* frame = ShowConfigs();
    ASSERT_NE(frame, nullptr);
    CRecordListView* view = frame->ListView();
    ASSERT_EQ(view->RowCount(), 40);
    frame->resize(500, 250);
    // The resize has to be laid out before scrolling; until then the scroll bar's range may be too
    // short and would cut the value 10 down.
    QApplication::processEvents();
    view->SetRowSelected(12, true);
    view->SetRowSelected(20, true);
    view->verticalScrollBar()->setValue(10);
    const std::vector<CRecord*> selected = frame->GetSelectedRecords();

    frame->Refresh(false);
    EXPECT_EQ(frame->GetSelectedRecords(), selected);
    EXPECT_EQ(view->verticalScrollBar()->value(), 10);
    frame->Refresh(true);
    EXPECT_EQ(frame->GetSelectedRecords(), selected);
    EXPECT_EQ(view->verticalScrollBar()->value(), 10);
}

TEST_F(RecordListFrameTest, PrintIsOfferedOnlyWithRecordsAndSelectAllAlways) {
    CSystemListFrame* frame = ShowConfigs();
    ASSERT_NE(frame, nullptr);
    platform::CCmdUI print(CRecordListFrame::kPrintCommand);
    // With a CCmdUI the command is only asked for its state; with nullptr, as for Select All
    // below, it is carried out.
    ASSERT_TRUE(frame->OnCmdMsg(CRecordListFrame::kPrintCommand, &print));
    EXPECT_TRUE(print.IsEnabled());

    ASSERT_TRUE(frame->OnCmdMsg(CRecordListFrame::kSelectAllCommand, nullptr));
    EXPECT_EQ(frame->GetSelectedCount(), 3);

    CSystemTable empty(document.get());
    frame->SetTable(&empty);
    platform::CCmdUI none(CRecordListFrame::kPrintCommand);
    // The command is still answered with an empty table; only its enabled state changes. The title
    // shows that the three rows selected before went with the old table.
    ASSERT_TRUE(frame->OnCmdMsg(CRecordListFrame::kPrintCommand, &none));
    EXPECT_FALSE(none.IsEnabled());
    EXPECT_EQ(frame->windowTitle().toStdString(), "Test Configs - (0 items, 0 selected)");
}

}  // namespace
