// What every list window shows a user and a screen reader: its default columns, headings with
// ink in them and the sort marks, cells that answer the text they show, the first column read
// from the left; and the Edit menu's commands on the active list.
#include <QAbstractItemModel>
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/qt/MenuTable.h"
#include "records/project/AccessControl.h"
#include "ui/framework/lists/RecordHeaderCtrl.h"
#include "ui/framework/lists/RecordListView.h"
#include "ui/tables/TableListsFixture.h"

namespace {

using ListFacesTest = TableListsFixture;

// Pixels darker than mid grey inside the section from left, width wide, of an image of the
// header: the letters of its heading. The section's edges are left out, where the style may draw
// its frame.
int HeadingInk(const QImage& image, int left, int width) {
    // A section at left 276 and 138 wide is scanned from x 279 to 410. One that lies beyond the
    // image's right edge, or is six pixels wide or less, gives 0, so the header must be fully in
    // the image before a 0 means a blank heading.
    int ink = 0;
    for (int x = left + 3; x < left + width - 3 && x < image.width(); ++x) {
        for (int y = 2; y < image.height() - 2; ++y) {
            if (qGray(image.pixel(x, y)) < 110) ++ink;
        }
    }
    return ink;
}

// The leftmost dark pixel in the cell of row 1, column n of the list's viewport, counted from the
// cell's left edge; -1 when the cell has no ink.
int FirstInkInCell(CRecordListView& view, int n) {
    // The view counts rows and columns from 0 while n counts from 1, hence n - 1. Scanning one
    // pixel column at a time from the left makes the first dark pixel found the leftmost one,
    // whatever its height in the row.
    const QImage image = view.viewport()->grab().toImage();
    const int left = view.columnViewportPosition(n - 1);
    const int top = view.rowViewportPosition(0);
    for (int x = left; x < left + view.columnWidth(n - 1) && x < image.width(); ++x) {
        for (int y = top; y < top + view.rowHeight(0); ++y) {
            if (qGray(image.pixel(x, y)) < 110) return x - left;
        }
    }
    return -1;
}

// "field:width:format" of each column.
std::vector<std::string> Columns(const CRecordListView& view) {
    // A column of field 1, 276 wide with format 130 becomes "1:276:130". Joined into strings, a
    // whole list is compared in one step and a failure prints readable values.
    std::vector<std::string> columns;
    for (int n = 1; n <= view.GetColumnCount(); ++n) {
        const ColumnDescriptor& c = *view.GetColumn(n);
        columns.push_back(std::to_string(c.fieldId) + ":" + std::to_string(c.width) + ":" +
                          std::to_string(c.format));
    }
    return columns;
}

// Walks seven kinds of list window and compares three things in each: the column descriptors, the
// headings as the model answers them and as the header paints them, and the cells as the model
// answers them.
TEST_F(ListFacesTest, EveryListShowsItsDefaultColumnsUnderInkedHeadingsThatAnswerWhatTheyShow) {
    struct Case {
        ListWindowKind kind;
        std::vector<std::string> columns;
        std::vector<std::string> headings;
    };
    // The columns stand in display order, not by field id: the workbook shows field 3 last. One
    // quote mark after a heading stands on the primary sort column and two on the secondary, so
    // the workbook sorts by Type and then by Done.
    const Case cases[] = {
        {ListWindowKind::kCustomers,
         {"1:276:130", "5:138:129", "9:138:129", "10:40:130"},
         {"Name '", "Company ''", "e-mail Address", "Reported"}},
        {ListWindowKind::kUsers, {"1:276:130", "2:138:129", "11:40:130"},
         {"Name '", "Group ''", "Assigned"}},
        {ListWindowKind::kUserGroups, {"1:80:129", "2:372:129", "3:372:129"},
         {"Name '", "Description ''", "Users in Popups?"}},
        {ListWindowKind::kTestConfigs, {"1:292:129", "2:80:129", "3:80:130"},
         {"Name", "Brand '", "Model"}},
        {ListWindowKind::kFilters, {"1:120:130", "2:332:129"}, {"Name '", "Description ''"}},
        {ListWindowKind::kDefects,
         {"-1:28:0", "1:32:130", "2:234:129", "4:112:129", "5:78:129", "6:102:129"},
         {"", "No. '", "Summary", "Type", "Priority", "Status"}},
        {ListWindowKind::kWorkbook, {"1:32:129", "2:32:129", "4:234:129", "5:112:129", "3:78:129"},
         {"Done ''", "Type '", "Summary", "Due By", "Priority"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        document->ShowListWindow(c.kind);
        auto* frame = dynamic_cast<CRecordListFrame*>(document->GetListFrame(c.kind));
        ASSERT_NE(frame, nullptr);
        // The widest list, the user groups, needs 80 + 372 + 372 = 824 pixels, so at 900 the
        // header image holds every section. A narrower frame could cut a heading off, and
        // HeadingInk would report it blank.
        frame->resize(900, 400);
        // Lets the pending show, resize and layout events run, so that the section positions and
        // the grabbed image belong to the new size.
        QApplication::processEvents();
        CRecordListView& view = *frame->ListView();
        EXPECT_EQ(Columns(view), c.columns);

        CRecordHeaderCtrl& header = *view.HeaderCtrl();
        const QImage image = header.grab().toImage();
        QAbstractItemModel& model = *view.model();
        for (int n = 1; n <= view.GetColumnCount(); ++n) {
            SCOPED_TRACE(n);
            // The comparison of columns above does not stop the test when it fails, so a list with
            // more columns than expected would otherwise read past the end of headings.
            ASSERT_LT(static_cast<size_t>(n - 1), c.headings.size());
            EXPECT_EQ(model.headerData(n - 1, Qt::Horizontal).toString().toStdString(),
                      c.headings[n - 1]);
            // The first column of the defects list has an empty heading, so no ink is asked of it.
            if (c.headings[n - 1].empty()) continue;
            EXPECT_GT(HeadingInk(image, header.sectionViewportPosition(n - 1),
                                 header.sectionSize(n - 1)),
                      0)
                << "a blank heading";
        }
        // Every cell of text answers the record's text that the row paints.
        for (int row = 1; row <= view.RowCount(); ++row) {
            for (int n = 1; n <= view.GetColumnCount(); ++n) {
                const int16_t field = view.GetColumnId(n);
                // Field -1 is no text field of the record, and the cast below would turn it into
                // 65535. In the workbook fields 1 and 2, Done and Type, are left out too, which
                // leaves fields 4, 5 and 3 to compare.
                if (field == -1 || (c.kind == ListWindowKind::kWorkbook && field <= 2)) continue;
                std::string text;
                // The expected text comes from the record itself and the other from the model, so
                // a row bound to the wrong record or a column bound to the wrong field shows up as
                // a difference.
                view.RecordOfRow(row)->GetFieldText(static_cast<uint16_t>(field), text, nullptr);
                EXPECT_EQ(model.index(row - 1, n - 1).data().toString().toStdString(), text)
                    << "row " << row << " column " << n;
            }
        }
    }
}

// A name column given the right-aligned format by the tables still reads from the left when it
// is the list's first column, as the list control keeps its first column; elsewhere the format
// holds.
TEST_F(ListFacesTest, TheFirstColumnReadsFromTheLeftWhateverItsFormat) {
    // These three lists give their first column the format 130, the same as later columns such as
    // Assigned carry.
    for (ListWindowKind kind :
         {ListWindowKind::kUsers, ListWindowKind::kCustomers, ListWindowKind::kFilters}) {
        SCOPED_TRACE(static_cast<int>(kind));
        document->ShowListWindow(kind);
        auto* frame = dynamic_cast<CRecordListFrame*>(document->GetListFrame(kind));
        ASSERT_NE(frame, nullptr);
        frame->resize(900, 400);
        QApplication::processEvents();
        CRecordListView& view = *frame->ListView();
        // Without a row there would be no cell to look for ink in.
        ASSERT_GT(view.RowCount(), 0);
        // Holds the premise of the test: with a left-aligned format in column 1 the checks below
        // would pass without proving anything.
        ASSERT_EQ(view.GetColumn(1)->format, 130);
        const int ink = FirstInkInCell(view, 1);
        // FirstInkInCell answers -1 for an empty cell, which would pass the upper bound below, so
        // the lower bound is needed as well.
        EXPECT_GE(ink, 0);
        // In the 276 pixel name column of the users, a right-aligned name up to 268 pixels long
        // would begin at 8 or further right, so a start below 8 tells the two alignments apart.
        EXPECT_LT(ink, 8) << "the name stands at the column's right";
        // The role may hold a vertical flag too, so the mask keeps just the bit in question.
        EXPECT_EQ(view.model()->index(0, 0).data(Qt::TextAlignmentRole).toInt() & Qt::AlignLeft,
                  Qt::AlignLeft);
    }
    // Column index 2 of the users is Assigned, with the same format 130 as the name column. It
    // shows that the left alignment comes from the place of the column and not from a change to
    // the format.
    auto* users = Users();
    EXPECT_EQ(users->ListView()->model()->index(0, 2).data(Qt::TextAlignmentRole).toInt() &
                  Qt::AlignRight,
              Qt::AlignRight)
        << "Assigned, not first, stays right-aligned";
}

// Adds the main window's menu to the list fixture and works the Edit menu as a user does, by
// opening it and clicking its items. A test shows a list first, then calls OpenEditItem for the
// item's fresh state and ClickItem to run it.
class EditMenuTest : public ListFacesTest {
protected:
    void SetUp() override {
        ListFacesTest::SetUp();
        // A failed ASSERT in the base SetUp returns from that function alone, so without this
        // check the menu would be loaded on a half-built fixture.
        if (HasFatalFailure()) return;
        main.LoadMenu(platform::MenuTable::Main());
        // Makes main the active window for Qt here, instead of leaving it to the desktop to move
        // the focus.
        QApplication::setActiveWindow(&main);
        for (QAction* action : main.menuBar()->actions()) {
            // The text of an action keeps the ampersand of its shortcut letter, so it belongs in
            // the comparison. If no menu matches, edit_ stays null and the assertion below ends
            // the test.
            if (action->text() == "&Edit") edit_ = action->menu();
        }
        ASSERT_NE(edit_, nullptr);
    }
    void TearDown() override {
        // TearDown runs even when SetUp failed, so edit_ may still be null. The popup is closed
        // before the base takes down its windows.
        if (edit_ != nullptr) edit_->close();
        ListFacesTest::TearDown();
    }
    // Opens the Edit menu; its item labelled label, updated as the menu opened.
    QAction* OpenEditItem(const char* label) {
        // popup returns at once, where exec would wait for a choice, so the test goes on with the
        // menu open. The events are processed to let it appear before its items are read or
        // clicked.
        edit_->popup(main.mapToGlobal(QPoint(20, 20)));
        QApplication::processEvents();
        for (QAction* action : edit_->actions()) {
            if (action->text() == label) return action;
        }
        // Records a failure and goes on, so a caller that uses the item asserts that it is not
        // null.
        ADD_FAILURE() << "no item " << label;
        return nullptr;
    }
    void ClickItem(QAction* action) {
        // The click goes through the menu's own mouse handling, so a greyed item can be tried as
        // well. The menu must be open, since the item's rectangle is its place in the shown menu.
        QTest::mouseClick(edit_, Qt::LeftButton, Qt::NoModifier,
                          edit_->actionGeometry(action).center());
        QApplication::processEvents();
    }
    void ClickRow(CRecordListView& view, int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // Rows count from 1 here and from 0 in the model. The click lands in the middle of the
        // row's first cell; with Shift it extends the selection from the row clicked before.
        QTest::mouseClick(view.viewport(), Qt::LeftButton, modifiers,
                          view.visualRect(view.model()->index(row - 1, 0)).center());
    }

    // Borrowed from the menu bar's action in SetUp, not owned here; null until it is found.
    QMenu* edit_ = nullptr;
};

TEST_F(EditMenuTest, DeleteWithThreeRowsSelectedDeletesThemAfterTheConfirmation) {
    CSystemListFrame* configs = ShowConfigs();
    ASSERT_NE(configs, nullptr);
    CRecordListView& view = *configs->ListView();
    ASSERT_EQ(view.RowCount(), 3);
    // The plain click sets the anchor at row 1 and the Shift click extends from it to row 3, so
    // rows 1, 2 and 3 are selected.
    ClickRow(view, 1);
    ClickRow(view, 3, Qt::ShiftModifier);
    ASSERT_EQ(view.GetSelectedCount(), 3);
    ASSERT_TRUE(configs->Pane()->Button(CTableButtonPane::kDeleteButton)->isEnabled());

    QAction* remove = OpenEditItem("&Delete");
    ASSERT_NE(remove, nullptr);
    EXPECT_TRUE(remove->isEnabled()) << "greyed while the pane's Delete is enabled";
    // The answer is queued before the click, because the question is asked and answered while
    // ClickItem runs.
    prompts.Expect(platform::PromptAnswer::Ok);
    ClickItem(remove);
    ASSERT_EQ(prompts.Shown().size(), 1u);
    EXPECT_EQ(prompts.Shown()[0].text,
              "Are you sure that you want to delete the selected items(s)? There is no undo "
              "available.");
    EXPECT_EQ(view.RowCount(), 0);
    // The records are looked up in the table, by an index from 1, as the view has no rows left to
    // ask. Each one the table still counts must carry the deleted mark.
    for (uint32_t i = 1; i <= document->TestConfigs().Count(); ++i) {
        EXPECT_TRUE(document->TestConfigs().RecordAt(i)->IsDeleted());
    }
}

TEST_F(EditMenuTest, DeleteFollowsTheDeleteRightAndTheSelection) {
    CUserGroupRecord* developers = Group("Developers");
    ASSERT_NE(developers, nullptr);
    const int32_t right = kRightDeleteTestConfigs;
    // kEndIndex with a count of 1 appends one element, read through the pointer. This comes before
    // bob logs in, because rights are read at log-in.
    developers->GetDisabledRights().InsertAt(1, CDynamicArray::kEndIndex, &right);
    ASSERT_EQ(document->LogIn(std::string_view("bob"), std::string_view("bob")), 0);
    CSystemListFrame* configs = ShowConfigs();
    ASSERT_NE(configs, nullptr);
    QAction* remove = OpenEditItem("&Delete");
    ASSERT_NE(remove, nullptr);
    EXPECT_FALSE(remove->isEnabled()) << "nothing selected";
    // The items take their state as the menu opens, so it is closed here and opened again after
    // the row is selected.
    edit_->close();
    ClickRow(*configs->ListView(), 2);
    remove = OpenEditItem("&Delete");
    EXPECT_FALSE(remove->isEnabled()) << "without the right";
    ClickItem(remove);  // a greyed item runs nothing: no question
    EXPECT_TRUE(prompts.Shown().empty());
    EXPECT_EQ(configs->ListView()->RowCount(), 3);

    ASSERT_EQ(document->LogIn(std::string_view("demo"), std::string_view("demo")), 0);
    configs = ShowConfigs();
    ClickRow(*configs->ListView(), 2);
    // Taken before the deletion, as afterwards row 2 shows another record and this one could no
    // longer be found through the view.
    CRecord* second = configs->ListView()->RecordOfRow(2);
    remove = OpenEditItem("&Delete");
    EXPECT_TRUE(remove->isEnabled()) << "with the right and a row";
    prompts.Expect(platform::PromptAnswer::Ok);
    ClickItem(remove);
    EXPECT_EQ(configs->ListView()->RowCount(), 2);
    EXPECT_TRUE(second->IsDeleted());
}

TEST_F(EditMenuTest, SelectAllCopyAndPrintReachTheActiveList) {
    CSystemListFrame* configs = ShowConfigs();
    ASSERT_NE(configs, nullptr);
    CRecordListView& view = *configs->ListView();
    QAction* selectAll = OpenEditItem("Select &All");
    ASSERT_NE(selectAll, nullptr);
    ASSERT_TRUE(selectAll->isEnabled());
    ClickItem(selectAll);
    EXPECT_EQ(view.GetSelectedCount(), 3);

    // Emptied first, so that text left by an earlier copy cannot satisfy the comparison below.
    QApplication::clipboard()->clear();
    QAction* copy = OpenEditItem("&Copy");
    ASSERT_NE(copy, nullptr);
    ASSERT_TRUE(copy->isEnabled());
    ClickItem(copy);
    // Each selected row in the list's order (the order the configurations were added), its shown
    // columns apart by tabs.
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(),
              "Office desktop\tDell\tOptiPlex 7010\n"
              "Build server\tHP\tProLiant DL380\n"
              "Travel laptop\tLenovo\tThinkPad T480\n");

    // Print is looked up among the main window's actions and not in the Edit menu. No menu opening
    // refreshes it here, so the commands are updated by hand before its state is read.
    main.UpdateCommands();
    QAction* print = main.Actions().Find(CRecordListFrame::kPrintCommand);
    ASSERT_NE(print, nullptr);
    EXPECT_TRUE(print->isEnabled()) << "File > Print with the list's records";
}

}  // namespace
