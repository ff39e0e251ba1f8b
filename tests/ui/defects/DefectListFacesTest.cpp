// What the defect list and the workbook show a user and a screen reader beside their rows' text:
// the controls' tool tips, the marks' meaning in words, the frame on the row the keyboard is on.
#include <QAbstractItemModel>
#include <QApplication>
#include <QHelpEvent>
#include <QTest>
#include <QToolTip>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "records/defects/DefectEvent.h"
#include "records/project/AccessControl.h"
#include "records/project/TaskRecord.h"
#include "records/project/TaskTable.h"
#include "records/project/UserRecord.h"
#include "ui/defects/DefectsFixture.h"
#include "ui/lists/DefectBulkCommands.h"
#include "ui/lists/DefectListFrame.h"
#include "ui/lists/TaskListFrame.h"

namespace {

using defects_test::DefectsFixture;

class DefectListFacesTest : public DefectsFixture {
protected:
    // The tool tip belongs to the whole application, not to a window, so it is hidden before the
    // fixture goes. Deferred deletions are sent by hand at the end, because no event loop runs
    // here to carry them out.
    void TearDown() override {
        QToolTip::hideText();
        DefectsFixture::TearDown();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The frame is set up, given its table and registered with the document before it is shown. It
    // is made with new and not deleted here; the caller gets only a reference. The fixed size
    // leaves room for several rows to be painted.
    CDefectListFrame& OpenDefects() {
        auto* frame = new CDefectListFrame;
        frame->Setup(Document(), 0, 0, nullptr);
        frame->SetTable(&Defects());
        Document().SetListFrame(ListWindowKind::kDefects, frame);
        frame->resize(800, 400);
        frame->show();
        return *frame;
    }
    CTaskListFrame& OpenWorkbook() {
        auto* frame = new CTaskListFrame;
        frame->Setup(Document(), 0, 0, nullptr);
        frame->SetTable(&Document().Tasks());
        Document().SetListFrame(ListWindowKind::kWorkbook, frame);
        frame->resize(800, 400);
        frame->show();
        return *frame;
    }
    // The tip the user sees when the mouse rests on control.
    static std::string TipOf(QWidget& control) {
        const QPoint centre = control.rect().center();
        QHelpEvent rest(QEvent::ToolTip, centre, control.mapToGlobal(centre));
        // sendEvent returns only after the control has handled the event, so the tip can be read
        // at once. A control without a tip would leave the previous text standing; the test
        // notices, since no two tips in its table are equal.
        QApplication::sendEvent(&control, &rest);
        return QToolTip::text().toStdString();
    }
    // The model's text of every cell of column n, top to bottom.
    static std::vector<std::string> ColumnTexts(CRecordListView& view, int n) {
        std::vector<std::string> texts;
        for (int row = 0; row < view.RowCount(); ++row) {
            // n counts columns from 1, the model from 0: ColumnTexts(view, 1) reads model column
            // 0.
            texts.push_back(view.model()->index(row, n - 1).data().toString().toStdString());
        }
        return texts;
    }
};

TEST_F(DefectListFacesTest, EachControlOfBothPanesTellsWhatItDoesInItsTip) {
    CDefectListFrame& defects = OpenDefects();
    CTaskListFrame& workbook = OpenWorkbook();
    struct Case {
        platform::CDialogPane* pane;
        int id;
        const char* tip;
    };
    // The ids repeat between the windows (1028 is a button in both), so each case names the pane
    // to look in.
    const Case cases[] = {
        {defects.Pane(), 1028, "View Defect"},
        {defects.Pane(), 1029, "Add Defect"},
        {defects.Pane(), 1030, "Edit Defect"},
        {defects.Pane(), 1031, "Delete Defect"},
        {defects.Pane(), 1034, "Select Filter"},
        {defects.Pane(), 1312, "New Filter"},
        {workbook.Pane(), 1028, "View Task/Defect"},
        {workbook.Pane(), 1029, "Add To Do Task"},
        {workbook.Pane(), 1030, "Edit Task/Defect"},
        {workbook.Pane(), 1031, "Delete Task/Defect"},
    };
    // The bold button changes with the double-click setting: a change of font keeps the tips.
    ASSERT_EQ(Document().SetDoubleClickEdits(true), dbNoError);
    defects.UpdateFonts();
    workbook.UpdateFonts();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tip);
        QWidget* control = c.pane->GetDlgItem(c.id);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(TipOf(*control), c.tip);
    }
}

TEST_F(DefectListFacesTest, TheMarksAndTheWorkbooksPicturesAnswerTheirMeaningInWords) {
    CDefectListFrame& defects = OpenDefects();
    CDefectRecord* first = static_cast<CDefectRecord*>(defects.ListView()->RecordOfRow(1));
    ASSERT_NE(first, nullptr);
    CUserRecord* me = Document().GetAccessControl()->GetCurrentUser();
    uint32_t now = 0;
    GetNowSeconds(&now, clock_);
    // An assignment to the logged-in user is what puts "Assigned to you" among the marks.
    first->AddEvent(std::make_unique<CAssignEvent>(me->Id(), now));
    ASSERT_EQ(SaveListedRecord(Document(), *first), dbNoError);
    // New is set in memory after the save, so the notice below has to tell the open list about it.
    first->SetNew(true);
    Document().NotifyDefectChanged(first, 0);
    CRecordListView& view = *defects.ListView();
    // The row is looked up after the notice, since a changed defect may move. IndexOf counts from
    // 1 and gives 0 for a record that is not listed, hence the check and the row - 1 for the
    // model.
    const int row = static_cast<int>(view.Records()->IndexOf(first));
    ASSERT_GT(row, 0);
    EXPECT_EQ(view.model()->index(row - 1, 0).data().toString().toStdString(),
              "New, Assigned to you");
    // Marks can be joined, as in "New, Assigned to you", so texts that start with New or Changed
    // pass by their beginning, while the others must match whole.
    for (const std::string& marks : ColumnTexts(view, 1)) {
        EXPECT_TRUE(marks.empty() || marks.find("New") == 0 || marks.find("Changed") == 0 ||
                    marks == "Closed" || marks == "Assigned to you")
            << marks;
    }
    std::string summary;
    // The two 2s differ: here it is the number of the summary field, below it is the model's third
    // column. Only the marks are put into words; this column must still give the field's own text.
    first->GetFieldText(2, summary, nullptr);
    EXPECT_EQ(view.model()->index(row - 1, 2).data().toString().toStdString(), summary);

    // The workbook is opened after the assignment was saved, so its first fill already finds the
    // defect among the user's tasks.
    CTaskListFrame& workbook = OpenWorkbook();
    CRecordListView& tasks = *workbook.ListView();
    const std::vector<std::string> types = ColumnTexts(tasks, 2);
    EXPECT_NE(std::find(types.begin(), types.end(), "Defect"), types.end())
        << "the defect assigned to demo";
    // Every row is checked against its record: model column 1 names the kind, and column 0 says
    // "Done" or stays empty.
    for (int row = 1; row <= tasks.RowCount(); ++row) {
        auto* task = static_cast<CTaskRecord*>(tasks.RecordOfRow(row));
        EXPECT_EQ(tasks.model()->index(row - 1, 1).data().toString().toStdString(),
                  task->GetKind() == CTaskRecord::kDefectItem ? "Defect" : "To do task");
        EXPECT_EQ(tasks.model()->index(row - 1, 0).data().toString().toStdString(),
                  task->GetStatus() == CTaskRecord::kDone ? "Done" : "");
    }
}

// Pixels of the row's top line (inside the row, across every column) that are not the list's
// window colour.
int InkOnTopLine(CRecordListView& view, int row) {
    const QImage image = view.viewport()->grab().toImage();
    const QColor window = view.palette().color(QPalette::Base);
    // rowViewportPosition takes a row counted from 0 and gives its top edge in viewport
    // coordinates, which match the image's pixels at a device pixel ratio of 1.
    const int y = view.rowViewportPosition(row - 1);
    int ink = 0;
    for (int x = 0; x < image.width(); ++x) {
        if (QColor(image.pixel(x, y)) != window) ++ink;
    }
    return ink;
}

TEST_F(DefectListFacesTest, TheRowTheKeyboardIsOnIsFramedThoughNotSelected) {
    CDefectListFrame& defects = OpenDefects();
    CRecordListView& view = *defects.ListView();
    // Three rows play three parts: row 1 is selected, row 2 only has the keyboard, and row 3 has
    // neither and serves for comparison.
    ASSERT_GE(view.RowCount(), 3);
    // A widget has the keyboard focus only in the active window, and hasFocus() is required below.
    QApplication::setActiveWindow(&defects);
    view.setFocus();
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier,
                      view.visualRect(view.model()->index(0, 2)).center());
    QTest::keyClick(&view, Qt::Key_Down, Qt::ControlModifier);  // the focus moves, not the selection
    ASSERT_EQ(view.GetSelectedRows(), std::vector<int>{1});
    ASSERT_EQ(view.GetFocusedRecord(), view.RecordOfRow(2));
    ASSERT_TRUE(view.hasFocus());
    // A quarter of the width rules out a few stray pixels: in a viewport 780 wide, more than 195
    // must differ. Row 3 must give 0, which shows that cell text does not reach the top line and
    // that the ink on row 2 is its frame.
    EXPECT_GT(InkOnTopLine(view, 2), view.viewport()->width() / 4) << "no frame on the row";
    EXPECT_EQ(InkOnTopLine(view, 3), 0);
}

}  // namespace
