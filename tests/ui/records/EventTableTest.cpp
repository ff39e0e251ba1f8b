// The defect window's history list: what each cell shows, the first selected row, and how a cell
// is cut to its column.
#include <memory>
#include <string>
#include <vector>

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include "core/containers/Dates.h"
#include "records/defects/DefectEvent.h"
#include "ui/records/DemoDocument.h"
#include "ui/records/DefectEventTable.h"

namespace {

// Each test puts events into a CDefectEventTable after calling Setup, then asks for the text a
// cell holds, the text it would draw at the column's current width, or the pixels it paints. The
// table is handed plain pointers to events, so the tests declare the events before the table and
// they outlive it. The demo document supplies the user whose id becomes a display name in the
// third column.
class EventTableTest : public testing::Test {
protected:
    TempDir dir_;
    // Built from dir_, so dir_ has to stay declared above it; on the way out the document goes
    // first.
    DemoDocument demo_{dir_};
};

TEST_F(EventTableTest, RowsShowTypeDateUserAndDetails) {
    CUserRecord* alice = demo_.User("alice");
    ASSERT_NE(alice, nullptr);
    // Above 2,147,483,647, so a date squeezed into a signed 32-bit value on its way to the cell
    // would show wrongly.
    const uint32_t date = 3'800'000'000u;
    CFixEvent fix(alice->Id(), date, "", 2.5, 0, 0, 0, "1.2");
    CCommentEvent unknown(99999, kDateNotSet, "who?");

    CDefectEventTable table;
    table.Setup(&demo_.Doc());
    ASSERT_EQ(table.GetColumnCount(), 4);
    EXPECT_EQ(table.headerItem()->text(3).toStdString(), "Other Information");
    EXPECT_EQ(table.columnWidth(2), 114);
    table.AddEvent(&fix);
    table.AddEvent(&unknown);

    std::string name, shownDate, info;
    alice->GetDisplayName(name);
    FormatDate(date, false, shownDate);
    fix.GetOtherInfo(info);
    const std::vector<std::string> first = {"Fixed", shownDate, name, info};
    for (int column = 0; column < 4; ++column) {
        EXPECT_EQ(table.CellText(0, column), first[column]) << "column " << column;
    }
    EXPECT_EQ(table.CellText(1, 0), "Comment");
    EXPECT_EQ(table.CellText(1, 1), "") << "an unset date shows nothing";
    EXPECT_EQ(table.CellText(1, 2), "") << "a user the table lacks shows nothing";

    // The same event showed a user name above; without a document there are no users to look its
    // id up in.
    CDefectEventTable withoutDocument;
    withoutDocument.Setup(nullptr);
    withoutDocument.AddEvent(&fix);
    EXPECT_EQ(withoutDocument.CellText(0, 2), "");
}

TEST_F(EventTableTest, FirstSelectedCountsFromOneAndIsZeroWithoutSelection) {
    // Holding pointers keeps each event at its address while the vector grows, which the
    // comparison with GetEvent(5) relies on.
    std::vector<std::unique_ptr<CCommentEvent>> events;
    CDefectEventTable table;
    table.Setup(&demo_.Doc());
    for (int i = 0; i < 6; ++i) {
        events.push_back(std::make_unique<CCommentEvent>(0, kDateNotSet, "x"));
        table.AddEvent(events.back().get());
    }
    EXPECT_EQ(table.GetFirstSelected(), 0);
    // Selected in reverse order: the answer 2 is row 1 counted from one, where the row selected
    // first would give 5.
    table.SelectItem(4);
    table.SelectItem(1);
    EXPECT_EQ(table.GetFirstSelected(), 2);
    EXPECT_EQ(table.GetEvent(5), events[5].get());
    EXPECT_EQ(table.GetEvent(6), nullptr);
}

TEST_F(EventTableTest, CellsAreCutToTheirColumnAtEveryPaint) {
    CReleaseNotesEvent release(0, kDateNotSet, "", "a rather long version name here");
    CDefectEventTable table;
    table.Setup(&demo_.Doc());
    table.AddEvent(&release);
    table.resize(900, 200);

    std::string info;
    release.GetOtherInfo(info);
    EXPECT_EQ(table.ShownText(0, 3), info) << "a text that fits is drawn whole";

    table.setColumnWidth(3, 60);
    const std::optional<std::string> cut = table.ShownText(0, 3);
    ASSERT_TRUE(cut.has_value());
    ASSERT_GT(cut->size(), 3u);
    EXPECT_EQ(cut->substr(cut->size() - 3), "...");
    // rfind with position 0 is a starts-with test: what stands before the dots must be an
    // unchanged beginning of the full text.
    EXPECT_EQ(info.rfind(cut->substr(0, cut->size() - 3), 0), 0u) << *cut;

    table.setColumnWidth(0, 7);
    EXPECT_FALSE(table.ShownText(0, 0).has_value()) << "a column under 8 pixels shows nothing";

    // Painted: the 7-pixel column stays the window's colour; the wide one gets text.
    table.setColumnWidth(3, 400);
    table.show();
    QImage image(table.viewport()->size(), QImage::Format_RGB32);
    table.viewport()->render(&image);
    const QRect row = table.visualItemRect(table.topLevelItem(0));
    const QColor background = table.palette().base().color();
    // One pixel in the row's height that differs from the base colour counts as ink. The image is
    // the viewport alone, so its coordinates match those of the row and the columns.
    auto inkIn = [&](int left, int width) {
        for (int x = left; x < left + width; ++x) {
            for (int y = row.top(); y <= row.bottom(); ++y) {
                if (image.pixelColor(x, y) != background) return true;
            }
        }
        return false;
    };
    EXPECT_FALSE(inkIn(table.columnViewportPosition(0), 7));
    EXPECT_TRUE(inkIn(table.columnViewportPosition(3), 400));
}

}  // namespace
