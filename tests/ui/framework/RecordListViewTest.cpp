/*
 * Drives the record list view by mouse events on its header and by direct calls, then checks that
 * the table's sort settings, the view's sort columns, the stored layout and the row order agree.
 * The fixture sorts a small table before attaching it to the view, then adds columns and sets the
 * row count. Rows, columns and fields count from 1, while header sections count from 0, so section
 * 0 shows column 1. The menu test builds its own table view, because its commands need a list that
 * knows field codes.
 */
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QFontMetrics>
#include <QMenu>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include "core/containers/FileStream.h"
#include "core/store/FileFormat.h"
#include "records/project/SystemRecord.h"
#include "support/ScriptedPromptService.h"
#include "ui/framework/lists/RecordHeaderCtrl.h"
#include "ui/framework/lists/RecordListView.h"
#include "ui/framework/lists/TableListFrame.h"

namespace {

// The names and brands sort differently, so the row order tells which of the two the list is
// sorted by.
struct Config {
    const char* name;
    const char* brand;
};

// A list of five configurations by Name, Brand and Model, sorted by name ascending, with Name
// the primary sort column.
class RecordListViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        const Config configs[] = {{"delta", "Acme"}, {"alpha", "Zeta"}, {"echo", "Moro"},
                                  {"charlie", "Bolt"}, {"bravo", "Kite"}};
        uint32_t id = 1;
        for (const Config& config : configs) {
            CRecord* record = new CSystemRecord(nullptr);
            record->SetFieldByCode(FourCharCode("NAME"), config.name);
            record->SetFieldByCode(FourCharCode("BRND"), config.brand);
            // Ids 1 to 5 follow the order of insertion, which is neither the name order nor the
            // brand order.
            record->SetId(id++);
            table.InsertAt(1, CDynamicArray::kEndIndex, &record);
        }
        table.SetPrimarySortField(1);
        // -1 means no secondary sort. In the direction below, 1 is ascending and 2 descending.
        table.SetSecondarySortField(-1);
        table.SetSortDirection(1);
        table.Sort();
        view.resize(300, 200);
        view.InitColumnState();
        view.SetRecords(&table);
        view.AppendColumn({1, 120, 20, 800, 129, "Name", 0, 0});
        view.AppendColumn({2, 100, 20, 200, 129, "Brand", 0, 0});
        view.AppendColumn({3, 100, 20, 200, 130, "Model", 0, 0});
        // The view keeps its sort columns apart from the table's sort fields, so the fixture sets
        // both to the same start.
        view.SetSortColumns(1, -1);
        view.SetRowCount(static_cast<int>(table.Count()));
        view.show();
    }

    // Aims at the middle of the heading, well away from the dividers, where a press would act on
    // the column width instead.
    QPoint HeadingCentre(int section) {
        CRecordHeaderCtrl* header = view.HeaderCtrl();
        return {header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
                header->height() / 2};
    }
    // Sends the click to the viewport, because a Qt header is a scroll area and takes its mouse
    // events there. HeadingCentre gives viewport coordinates to match.
    void ClickHeading(int section, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::mouseClick(view.HeaderCtrl()->viewport(), Qt::LeftButton, modifiers,
                          HeadingCentre(section));
    }
    // Asks the view for the record of each row, so the names come in the order shown. Field 1 is
    // the name.
    std::vector<std::string> RowNames() {
        std::vector<std::string> names;
        for (int row = 1; row <= view.RowCount(); ++row) {
            std::string text;
            view.RecordOfRow(row)->GetFieldText(1, text, nullptr);
            names.push_back(text);
        }
        return names;
    }
    // The direction the layout stores, read back as a fresh reader would.
    int16_t StoredDirection() {
        CMemoryFile file;
        view.SaveLayout(file);
        // Saving leaves the position at the end of the file, so reading needs it moved back first.
        file.SeekToBegin();
        ColumnLayout read;
        EXPECT_TRUE(read.Read(file));
        return read.primaryDirection;
    }

    // Declared before the view, so it is destroyed after it: the view is given this table's
    // address.
    CSystemTable table{nullptr};
    CRecordListView view;
};

TEST_F(RecordListViewTest, HeadingClicksToggleTheDirectionMovePrimaryAndShiftSetsTheSecondary) {
    ClickHeading(0);  // the primary: descending
    EXPECT_EQ(table.SortDirection(), 2);
    EXPECT_EQ(StoredDirection(), 2);
    EXPECT_EQ(RowNames(), (std::vector<std::string>{"echo", "delta", "charlie", "bravo", "alpha"}));
    ClickHeading(0);  // and back
    EXPECT_EQ(table.SortDirection(), 1);
    EXPECT_EQ(StoredDirection(), 1);

    // Sets descending again, so that the next click can show the direction carried over to Brand
    // rather than started afresh at ascending.
    ClickHeading(0);
    ClickHeading(1);  // another heading: primary, the direction kept
    EXPECT_EQ(table.PrimarySortField(), 2);
    EXPECT_EQ(table.SortDirection(), 2);
    EXPECT_EQ(view.PrimarySortColumn(), 2);
    // Brands descending run Zeta, Moro, Kite, Bolt, Acme, which gives this order of names.
    EXPECT_EQ(RowNames(), (std::vector<std::string>{"alpha", "echo", "bravo", "charlie", "delta"}));

    ClickHeading(1, Qt::ShiftModifier);  // Shift: the secondary
    EXPECT_EQ(table.SecondarySortField(), 2);
    EXPECT_EQ(view.SecondarySortColumn(), 2);
    // Brand was already the primary, so its heading now carries the marks of both places while
    // Name has none.
    EXPECT_EQ(view.HeaderCtrl()->HeadingText(1).toStdString(), "Brand ' ''");
    EXPECT_EQ(view.HeaderCtrl()->HeadingText(0).toStdString(), "Name");
}

TEST_F(RecordListViewTest, SelectionFocusAndHorizontalScrollSurviveASort) {
    view.resize(150, 200);
    // Lets Qt handle the resize, so the scroll range is up to date before it is read. The columns
    // together are wider than 150 pixels.
    QApplication::processEvents();
    view.SetRowSelected(1, true);  // alpha
    view.SetRowSelected(4, true);  // delta
    CRecord* delta = view.RecordOfRow(4);
    view.SetFocusedRecord(delta);
    // A smaller range would clamp the value set next, and the check after the sort would then
    // prove nothing.
    ASSERT_GT(view.horizontalScrollBar()->maximum(), 30);
    view.horizontalScrollBar()->setValue(30);

    view.OnColumnClick(0, false);  // descending: delta on row 2, alpha on row 5
    // Reversing five rows sends row r to 6 - r, so 4 becomes 2 and 1 becomes 5. The selection
    // follows the records, not the row numbers.
    EXPECT_EQ(view.GetSelectedRows(), (std::vector<int>{2, 5}));
    EXPECT_EQ(view.GetFocusedRecord(), delta);
    EXPECT_EQ(view.horizontalScrollBar()->value(), 30);
}

TEST_F(RecordListViewTest, ColumnCommandsShiftTheSortColumnsAndNeverGoBelowTwoColumns) {
    ScriptedPromptService prompts;
    ScopedPromptService installed(prompts);
    view.SetSortColumns(1, 2);

    // The new column goes in before column 1, so Name moves to 2 and Brand to 3, and the sort
    // columns move with them.
    EXPECT_TRUE(view.SetColumn(1, CRecordListView::kInsertColumnCode));
    EXPECT_EQ(view.GetColumnCount(), 4);
    EXPECT_EQ(view.GetColumn(1)->caption, "<not set>");
    EXPECT_EQ(view.GetColumn(1)->width, 64);
    EXPECT_EQ(view.PrimarySortColumn(), 2);
    EXPECT_EQ(view.SecondarySortColumn(), 3);

    const std::vector<std::string> before = RowNames();
    EXPECT_TRUE(view.SetColumn(2, CRecordListView::kRemoveColumnCode));  // the primary
    // 0 means that no column is the primary any more. Brand moves from 3 to 2, and the secondary
    // follows it.
    EXPECT_EQ(view.PrimarySortColumn(), 0);
    EXPECT_EQ(view.SecondarySortColumn(), 2);
    EXPECT_EQ(RowNames(), before);
    EXPECT_EQ(table.PrimarySortField(), 1) << "the records' sort stays";

    // Removes the "<not set>" column, which leaves Brand and Model.
    EXPECT_TRUE(view.SetColumn(1, CRecordListView::kRemoveColumnCode));
    ASSERT_EQ(view.GetColumnCount(), 2);
    prompts.Expect(platform::PromptAnswer::Ok);
    // Refused with a message, yet the result is true: the code was recognised and handled. False
    // is for codes the view does not know, as with 7 below.
    EXPECT_TRUE(view.SetColumn(1, CRecordListView::kRemoveColumnCode));
    EXPECT_EQ(view.GetColumnCount(), 2);
    ASSERT_EQ(prompts.Shown().size(), 1u);
    EXPECT_EQ(prompts.Shown()[0].text, "Sorry, you cannot remove the last column in the list.");
    EXPECT_FALSE(view.SetColumn(1, 7)) << "the base knows no field codes";
}

TEST_F(RecordListViewTest, ADividerDoubleClickFitsTheWidestTextPlusSixteen) {
    CRecordHeaderCtrl* header = view.HeaderCtrl();
    // The divider lies where section 0 ends, at its left edge plus its width.
    const int edge = header->sectionViewportPosition(0) + header->sectionSize(0);
    QTest::mouseDClick(header->viewport(), Qt::LeftButton, Qt::NoModifier,
                       QPoint(edge, header->height() / 2));
    // Measures with the view's own font, so the expected width holds whatever font the machine
    // uses.
    const QFontMetrics metrics(view.font());
    int widest = 0;
    for (const char* name : {"alpha", "bravo", "charlie", "delta", "echo"}) {
        widest = std::max(widest, metrics.horizontalAdvance(QString::fromUtf8(name)));
    }
    EXPECT_EQ(header->sectionSize(0), widest + 16);
    view.RefreshColumnGeometry();
    EXPECT_EQ(view.GetColumn(0 + 1)->width, widest + 16);
    // Column 2 begins where column 1 ends, so its position equals the fitted width.
    EXPECT_EQ(view.GetColumn(2)->position, widest + 16);
}

TEST(RecordListViewMenuTest, TheHeaderMenuOpensInsideAColumnOnlyAndPutsAFieldIntoIt) {
    CTableListView view(SystemListSpec());
    view.resize(400, 200);
    view.InitColumnState();
    view.AppendColumn({1, 100, 20, 800, 129, "Name", 0, 0});
    view.AppendColumn({2, 100, 20, 200, 129, "Brand", 1, 0});  // fixed
    view.AppendColumn({3, 100, 20, 200, 130, "Model", 0, 0});
    view.show();
    struct Case {
        int x;
        bool opens;
    };
    const Case cases[] = {
        {2, false},    // 2 pixels inside the first column's left edge
        {98, false},   // 2 pixels inside its right edge
        {150, false},  // the fixed column
        {250, true},   // inside the third
    };
    for (const Case& c : cases) {
        // The columns cover 0 to 100, 100 to 200 and 200 to 300, so 98 is still in the first and
        // 250 is the middle of the third.
        EXPECT_EQ(view.OpenHeaderMenu(c.x, view.mapToGlobal(QPoint(c.x, 5))), c.opens) << c.x;
        QWidget* popup = QApplication::activePopupWidget();
        EXPECT_EQ(popup != nullptr, c.opens) << c.x;
        // An open menu would still be the active popup in the next pass and spoil its check.
        if (popup != nullptr) popup->close();
    }
    // The last case opened the menu in column 3, and the view still remembers that after the menu
    // has closed. The command below acts on this column.
    EXPECT_EQ(view.MenuColumn(), 3);
    view.OnHeaderCommand(32857);  // "CD-ROM" puts the "CD ROM" field in
    EXPECT_EQ(view.GetColumn(3)->caption, "CD ROM");
    EXPECT_EQ(view.GetColumn(3)->fieldId, 14);
    // The format changes from Model's 130 to 129 with the new field, while the width of 100 stays.
    EXPECT_EQ(view.GetColumn(3)->format, 129);
    EXPECT_EQ(view.GetColumn(3)->width, 100);
}

}  // namespace
