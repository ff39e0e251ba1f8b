// Where the user is when a window opened from the report list closes: back in the report list,
// with the keyboard focus in it, though the defect list was opened before it.
#include <ostream>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QMdiArea>
#include <QTest>

#include <gtest/gtest.h>

#include "ui/framework/lists/RecordListView.h"
#include "ui/reports/windows/ReportWindowsFixture.h"

namespace {

// What the user does from the report list.
enum class Visit {
    kViewThenClose,  // View on the first row, then the report window's close button
    kAddThenClose,   // Add, the type answered, then the new report window's close button
    kAddThenCancel,  // Add, the type dialog cancelled
};

struct ReturnCase {
    const char* name;
    bool defectsFirst;  // the defect list open before the report list
    Visit visit;
};

void PrintTo(const ReturnCase& c, std::ostream* out) { *out << c.name; }

class ReportListReturnTest : public ReportWindowsFixture,
                             public testing::WithParamInterface<ReturnCase> {
protected:
    // The kinds of the list windows as the program stores them at its end, which is the order it
    // opens them in at the next start, the one on top last.
    std::vector<ListWindowKind> StoredOrder() {
        std::vector<ListWindowKind> kinds;
        for (IRecordListFrame* frame : windows.GetListFrames()) {
            kinds.push_back(frame->GetListWindowKind());
        }
        return kinds;
    }
};

TEST_P(ReportListReturnTest, TheReportListIsActiveAgainWithTheFocusInIt) {
    const ReturnCase& c = GetParam();
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    // The project opens with the defect list; the control closes it first.
    ASSERT_NE(document->GetListFrame(ListWindowKind::kDefects), nullptr);
    if (!c.defectsFirst) {
        document->GetListFrame(ListWindowKind::kDefects)->Close();
        FlushDeletes();
        ASSERT_TRUE(main.MdiArea().subWindowList().isEmpty());
    }
    CReportListFrame* list = ReportList();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(main.MdiArea().activeSubWindow(), list);
    list->ListView()->SetRowSelected(1, true);
    list->UpdateButtons();
    const std::vector<ListWindowKind> stored = StoredOrder();

    QWidget* left = QApplication::focusWidget();
    ASSERT_TRUE(left != nullptr && list->isAncestorOf(left));
    QAbstractButton* pressed =
        c.visit == Visit::kViewThenClose ? list->ViewButton() : list->AddButton();
    switch (c.visit) {
        case Visit::kViewThenClose:
            QTest::mouseClick(pressed, Qt::LeftButton);
            break;
        case Visit::kAddThenClose:
        case Visit::kAddThenCancel: {
            const int answer = c.visit == Visit::kAddThenClose ? platform::kIdOk
                                                                : platform::kIdCancel;
            prompts.OnModal([answer](platform::ModalDialog& dialog) {
                dialog.PressButton(answer);
            });
            QTest::mouseClick(pressed, Qt::LeftButton);
            break;
        }
    }
    if (c.visit != Visit::kAddThenCancel) {
        ASSERT_EQ(ReportWindows().size(), 1u);
        CReportFrame* window = LastWindow();
        ASSERT_EQ(main.MdiArea().activeSubWindow(), window);
        auto* close = window->ReportForm().GetDlgItem<QAbstractButton>(CRecordForm::kIdClose);
        ASSERT_NE(close, nullptr);
        QTest::mouseClick(close, Qt::LeftButton);
        FlushDeletes();
        ASSERT_TRUE(ReportWindows().empty());
    }

    EXPECT_EQ(main.MdiArea().activeSubWindow(), list);
    EXPECT_EQ(main.ActiveChildFrame(), list);
    EXPECT_EQ(QApplication::focusWidget(), left);
    // The lists are stored as they stood before the visit, the report list on top.
    EXPECT_EQ(StoredOrder(), stored);
}

INSTANTIATE_TEST_SUITE_P(
    Visits, ReportListReturnTest,
    testing::Values(ReturnCase{"ViewAfterDefects", true, Visit::kViewThenClose},
                    ReturnCase{"AddAfterDefects", true, Visit::kAddThenClose},
                    ReturnCase{"AddCancelledAfterDefects", true, Visit::kAddThenCancel},
                    ReturnCase{"ViewAlone", false, Visit::kViewThenClose},
                    ReturnCase{"AddAlone", false, Visit::kAddThenClose},
                    ReturnCase{"AddCancelledAlone", false, Visit::kAddThenCancel}),
    [](const testing::TestParamInfo<ReturnCase>& info) { return std::string(info.param.name); });

}  // namespace
