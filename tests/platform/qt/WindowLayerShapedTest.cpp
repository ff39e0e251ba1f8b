// The pieces later windows build on: property sheets, list views, owner-drawn lists, tabs,
// dropped files and modal frames. Each test shows the piece keeps its promise.
#include <cstdint>
#include <string>
#include <vector>

#include <QApplication>
#include <QDropEvent>
#include <QMetaObject>
#include <QMimeData>
#include <QPainter>
#include <QUrl>
#include <QWidget>

#include <gtest/gtest.h>

#include "platform/qt/DroppedFiles.h"
#include "platform/qt/ListView.h"
#include "platform/qt/ModalFrame.h"
#include "platform/qt/OwnerDrawList.h"
#include "platform/qt/PropertySheet.h"
#include "platform/qt/TabControl.h"

namespace {

// Lets a test decide whether the page may be left, and counts how often the sheet made it the
// active one.
class Page : public platform::CPropertyPage {
public:
    using CPropertyPage::CPropertyPage;
    bool mayLeave = true;
    int shown = 0;
    bool OnSetActive() override {
        ++shown;
        return true;
    }
    bool OnKillActive() override { return mayLeave; }
};

TEST(WindowLayerShapedTest, APropertyPageWithWrongEntriesKeepsTheSheetOnIt) {
    platform::CPropertySheet sheet("Options");
    auto* server = new Page("Server");
    auto* mail = new Page("Mail");
    sheet.AddPage(server);
    sheet.AddPage(mail);
    EXPECT_EQ(sheet.GetPageCount(), 2);
    EXPECT_EQ(sheet.GetActiveIndex(), 0);
    // Adding the first page activates it, before the sheet is shown. Adding the second leaves it
    // active.
    EXPECT_EQ(server->shown, 1);

    server->mayLeave = false;
    // OnKillActive of the current page is asked before anything changes. The refused attempt must
    // not activate the other page either: its count is 1 only after the move that succeeds.
    EXPECT_FALSE(sheet.SetActivePage(1));
    EXPECT_EQ(sheet.GetActiveIndex(), 0);
    server->mayLeave = true;
    EXPECT_TRUE(sheet.SetActivePage(1));
    EXPECT_EQ(sheet.GetActiveIndex(), 1);
    EXPECT_EQ(mail->shown, 1);
    EXPECT_FALSE(sheet.SetActivePage(5));
    EXPECT_EQ(sheet.GetPage(1), mail);
}

TEST(WindowLayerShapedTest, AListViewInsertsColumnsAndRowsWhereAsked) {
    platform::CListView list;
    list.InsertColumn(0, "Summary", 200);
    // Inserting at 0 pushes "Summary" to column 1, which is why the summary text is set there
    // below.
    list.InsertColumn(0, "No.", 50, true);  // before the first
    int defect = 17;
    // Index 9 in an empty list is past the end, so the row is appended and the answer is its real
    // index, 0.
    const int row = list.InsertItem(9, "17", reinterpret_cast<uintptr_t>(&defect));
    EXPECT_EQ(row, 0);
    EXPECT_TRUE(list.SetItemText(row, 1, "Crash on save"));
    EXPECT_FALSE(list.SetItemText(row, 2, "no such column"));
    // The row held "17" and "Crash on save". The new column 1 starts empty and the summary moves
    // to column 2.
    list.InsertColumn(1, "Status", 80);  // between: the row's texts move along
    EXPECT_EQ(list.GetItemText(row, 0), "17");
    EXPECT_EQ(list.GetItemText(row, 1), "");
    EXPECT_EQ(list.GetItemText(row, 2), "Crash on save");
    EXPECT_EQ(list.GetItemData(row), reinterpret_cast<uintptr_t>(&defect));

    // Inserted before the existing row, so "17" is now row 1, the one selected next.
    list.InsertItem(0, "12");
    list.SelectItem(1);
    EXPECT_EQ(list.GetSelectedItems(), (std::vector<int>{1}));
    EXPECT_TRUE(list.DeleteItem(0));
    EXPECT_FALSE(list.DeleteItem(4));
    EXPECT_EQ(list.GetItemCount(), 1);
}

class SwatchList : public platform::COwnerDrawList {
public:
    // Mutable because DrawItem is const, yet has to record the rows it was asked to draw.
    mutable std::vector<int> drawn;
    int MeasureItem(int) const override { return 21; }
    void DrawItem(QPainter& painter, const QRect& rect, int row, bool) const override {
        drawn.push_back(row);
        painter.fillRect(rect, Qt::red);
    }
};

TEST(WindowLayerShapedTest, AnOwnerDrawnListDrawsAndMeasuresItsOwnRows) {
    SwatchList list;
    list.resize(200, 100);
    list.AddItem("red", 1);
    list.AddItem("green", 2);
    EXPECT_EQ(list.GetText(1), "green");
    EXPECT_EQ(list.GetItemData(1), 2u);
    EXPECT_EQ(list.visualItemRect(list.item(0)).height(), 21);
    // Grabbing renders the widget at once, without showing it, so DrawItem has run for both rows
    // when the call returns.
    const QImage shot = list.grab().toImage();
    EXPECT_EQ(list.drawn, (std::vector<int>{0, 1}));
    // The picture covers the whole widget with its border, while rows are placed in the viewport.
    // With a border of 1 pixel, point 5, 5 of the viewport is 6, 6 in the picture.
    const QPoint inside = list.viewport()->mapTo(&list, QPoint(5, 5));
    EXPECT_EQ(shot.pixelColor(inside), QColor(Qt::red));
}

TEST(WindowLayerShapedTest, ATabChangeCanBeRefusedAndIsToldAfterwards) {
    platform::CTabControl tabs;
    tabs.InsertItem(0, "General");
    tabs.InsertItem(1, "Notes");
    bool allow = false;
    std::vector<int> told;
    // The first callback gives or refuses permission before the change; the second gets the new
    // index once the change is made. A refused change must not reach the second, so told holds a
    // single 1 afterwards.
    tabs.SetSelChanging([&] { return allow; });
    tabs.SetSelChange([&](int tab) { told.push_back(tab); });
    EXPECT_FALSE(tabs.SelectByUser(1));
    EXPECT_EQ(tabs.GetCurSel(), 0);
    allow = true;
    EXPECT_TRUE(tabs.SelectByUser(1));
    EXPECT_EQ(told, (std::vector<int>{1}));
    // The answer is the tab that was selected before, not the new one.
    EXPECT_EQ(tabs.SetCurSel(0), 1);  // by the program: nobody asked or told
    EXPECT_EQ(told.size(), 1u);
    EXPECT_EQ(tabs.GetItemText(1), "Notes");
}

TEST(WindowLayerShapedTest, DroppedLocalFilesReachTheCallbackAndNothingElseIsTaken) {
    QWidget target;
    std::vector<std::string> got;
    platform::DroppedFiles::Accept(target, [&](const std::vector<std::string>& paths) { got = paths; });
    EXPECT_TRUE(target.acceptDrops());

    QMimeData files;
    // The middle address is no local file and is left out without spoiling the drop. The other two
    // arrive in order as plain UTF-8 paths, with the space and the accented letter intact.
    files.setUrls({QUrl::fromLocalFile("/tmp/a b.txt"), QUrl("https://example.com/x"),
                   QUrl::fromLocalFile(QString::fromUtf8("/tmp/\xC3\xA9.log"))});
    QDragEnterEvent enter(QPoint(1, 1), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&target, &enter);  // a drop follows the drag's entry
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(1, 1), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&target, &drop);
    EXPECT_EQ(got, (std::vector<std::string>{"/tmp/a b.txt", "/tmp/\xC3\xA9.log"}));
    EXPECT_TRUE(drop.isAccepted());

    // Emptied so that paths from the first drop cannot be mistaken for a result of the second.
    got.clear();
    QMimeData text;
    text.setText("not a file");
    QDragEnterEvent refused(QPoint(1, 1), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&target, &refused);
    EXPECT_FALSE(refused.isAccepted());
    // Sent although the entry was refused, to show that the drop itself also checks for files
    // before it calls back.
    QDropEvent other(QPointF(1, 1), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&target, &other);
    EXPECT_TRUE(got.empty());
}

TEST(WindowLayerShapedTest, AModalFrameAnswersWhatEndModalGave) {
    platform::CModalFrame frame;
    // Ended from inside its own run, as a button of the frame would.
    QMetaObject::invokeMethod(&frame, [&] { frame.EndModal(7); }, Qt::QueuedConnection);
    // The queued call waits until RunModal processes events, so EndModal runs while the frame is
    // running. A direct call would have ended it beforehand, which is the next case.
    EXPECT_EQ(frame.RunModal(), 7);
    EXPECT_FALSE(frame.isVisible());
    EXPECT_FALSE(frame.IsRunning());

    frame.EndModal(1);  // before it runs: answers at once, never shown
    // The answer given in advance is used by this run, and the 7 from the run before is not
    // repeated.
    EXPECT_EQ(frame.RunModal(), 1);

    QMetaObject::invokeMethod(&frame, [&] { frame.close(); }, Qt::QueuedConnection);
    // Closing the window gives no answer of its own, so the run ends as cancelled. That it waits
    // for the close also shows that the earlier 1 was used up.
    EXPECT_EQ(frame.RunModal(), platform::CModalFrame::kCancel);
}

}  // namespace
