/*
 * Drives a table of strings with mouse events and checks that dragging a row by its grip reorders
 * the caller's own array. A press on the grip starts the drag, moves with the button held carry
 * the text to the row under the cursor, and the release ends it. Scrolling at the edge is paced by
 * a clock that the tests advance by hand, so the result does not depend on the machine's speed.
 * DraggedRow counts from 0, like the model's rows, while the array counts from 1.
 */
#include "ui/framework/DraggableStringTable.h"

#include <string>
#include <vector>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include "core/containers/DynamicArray.h"
#include "platform/Clock.h"

namespace {

// The caller's array of text pointers, as the dialog that uses the table keeps it.
class Strings {
public:
    explicit Strings(int count) : array_(sizeof(const char*)) {
        // All the texts are made before any pointer is taken: a growing vector may move its
        // strings, and pointers from c_str() would then dangle. For the same reason texts_ must
        // not change later.
        for (int n = 1; n <= count; ++n) texts_.push_back(std::to_string(n));
        for (const std::string& text : texts_) {
            const char* pointer = text.c_str();
            // The array stores the pointer, not the characters, so it is handed the pointer's
            // address.
            array_.InsertAt(1, CDynamicArray::kEndIndex, &pointer);
        }
    }
    CDynamicArray* Array() { return &array_; }
    // Follows the pointers in their present order, so a reordering by the table shows directly.
    std::vector<std::string> Order() const {
        std::vector<std::string> order;
        for (uint32_t index = 1; index <= array_.Count(); ++index) {
            const char* text = nullptr;
            array_.GetAt(index, &text);
            order.emplace_back(text);
        }
        return order;
    }

private:
    std::vector<std::string> texts_;
    CDynamicArray array_;
};

// Mouse events sent straight to the table's viewport, so a held button and a cursor that stays
// put both reach it as they would from the window system.
void Send(QWidget* viewport, QEvent::Type type, QPoint point, Qt::MouseButtons buttons) {
    // A move names no button of its own; only the held buttons tell that the left one is down.
    // sendEvent returns after delivery, so the tests can check the result at once.
    QMouseEvent event(type, point, viewport->mapToGlobal(point),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(viewport, &event);
}

class DraggableTableTest : public testing::Test {
protected:
    void Build(int rows, int height) {
        strings_ = std::make_unique<Strings>(rows);
        table_.resize(200, height);
        table_.SetClock(clock_);
        table_.SetStrings(strings_->Array());
        table_.show();
        // Waits until the table is on screen, so that its rows are laid out before RowPoint asks
        // for their rectangles.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&table_));
    }
    // The row counts from 0. The caller's x decides whether the point hits the grip: 6 does, 20
    // and 40 lie beside it.
    QPoint RowPoint(int row, int x) const {
        const QRect rect = table_.visualRect(table_.model()->index(row, 0));
        return QPoint(x, rect.center().y());
    }

    platform::ManualClock clock_;
    CDraggableStringTable table_;
    std::unique_ptr<Strings> strings_;
};

TEST_F(DraggableTableTest, DraggingTheFirstOfFiveToTheFourthReordersTheArrayAndKeepsTheSelection) {
    Build(5, 200);
    table_.SelectItem(2);
    QWidget* viewport = table_.viewport();

    Send(viewport, QEvent::MouseButtonPress, RowPoint(0, 6), Qt::LeftButton);
    EXPECT_TRUE(table_.IsDragging());
    EXPECT_TRUE(table_.IsMarkShown());
    for (int row = 1; row <= 3; ++row) {
        // The cursor is off the grip now; only the press has to hit it.
        Send(viewport, QEvent::MouseMove, RowPoint(row, 40), Qt::LeftButton);
        EXPECT_EQ(table_.DraggedRow(), row);
    }
    // Released on the row the last move reached, so this adds no further step.
    Send(viewport, QEvent::MouseButtonRelease, RowPoint(3, 40), Qt::NoButton);

    EXPECT_EQ(strings_->Order(), (std::vector<std::string>{"2", "3", "4", "1", "5"}));
    EXPECT_FALSE(table_.IsDragging());
    EXPECT_FALSE(table_.IsMarkShown());
    EXPECT_EQ(table_.GetSelectedItems(), std::vector<int>{2});
    EXPECT_EQ(table_.GetSelectedRow(), 3);
    std::string text;
    ASSERT_TRUE(table_.GetRowText(3, text));
    EXPECT_EQ(text, "1");
}

TEST_F(DraggableTableTest, APressBesideTheGripSelectsAndDragsNothing) {
    Build(5, 200);
    QTest::mouseClick(table_.viewport(), Qt::LeftButton, {}, RowPoint(1, 20));
    EXPECT_FALSE(table_.IsDragging());
    EXPECT_EQ(table_.GetSelectedRow(), 2);
    // The button is held during this move, but no drag was started, so the array keeps its order.
    Send(table_.viewport(), QEvent::MouseMove, RowPoint(3, 20), Qt::LeftButton);
    EXPECT_EQ(strings_->Order(), (std::vector<std::string>{"1", "2", "3", "4", "5"}));
    // Below the last row there is nothing to drag either.
    Send(table_.viewport(), QEvent::MouseButtonPress, QPoint(6, 190), Qt::LeftButton);
    EXPECT_FALSE(table_.IsDragging());
}

TEST_F(DraggableTableTest, HeldAtTheBottomEdgeItScrollsAtMostOneRowPerTenTicks) {
    Build(40, 120);
    QWidget* viewport = table_.viewport();
    QScrollBar* bar = table_.verticalScrollBar();
    // Leaves more room than the six rows allowed below, so the end of the scroll range cannot be
    // what limits the scrolling.
    ASSERT_GT(bar->maximum(), 8);
    const int before = bar->value();

    Send(viewport, QEvent::MouseButtonPress, RowPoint(0, 6), Qt::LeftButton);
    ASSERT_TRUE(table_.IsDragging());
    const QPoint bottom(40, viewport->height() - 2);
    // The cursor stays put for 60 ticks with one event per tick. At one row per ten ticks that
    // makes at most 6 rows, and the lower bound leaves a little slack.
    for (int tick = 0; tick < 60; ++tick) {
        clock_.AdvanceTicks(1);
        Send(viewport, QEvent::MouseMove, bottom, Qt::LeftButton);
    }
    const int scrolled = bar->value() - before;
    EXPECT_GE(scrolled, 4);
    EXPECT_LE(scrolled, 6);
    Send(viewport, QEvent::MouseButtonRelease, bottom, Qt::NoButton);
    // The dragged text went down with the rows it passed.
    const std::vector<std::string> order = strings_->Order();
    EXPECT_NE(order.front(), "1");
    EXPECT_EQ(order[table_.DraggedRow()], "1");
}

TEST_F(DraggableTableTest, RowsWithoutAnElementAreNotDrawnAndWideTextsEndInAnEllipsis) {
    Build(2, 100);
    std::string longText(80, 'M');
    const char* pointer = longText.c_str();
    // Only the pointer is replaced, so longText has to live while the table draws it.
    strings_->Array()->ReplaceAt(1, 1, &pointer);

    // Without the focus no focus rectangle reaches the right edge.
    table_.clearFocus();
    const QRect row(0, 0, 150, 18);
    QImage image(row.size(), QImage::Format_RGB32);
    const QColor base = table_.palette().base().color();
    image.fill(base);
    {
        QPainter painter(&image);
        painter.setFont(table_.font());
        table_.DrawItem(painter, row, 0, false);
    }
    int rightmostInk = -1;
    // Starts behind the grip, whose own drawing is not part of the text.
    for (int x = CDraggableStringTable::kGripWidth; x < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y) {
            if (image.pixelColor(x, y) != base) rightmostInk = x;
        }
    }
    ASSERT_GE(rightmostInk, 0);
    // The row is 150 wide and right() is 149, so the ink must end before column 143.
    EXPECT_LT(rightmostInk, row.right() - 8 + 2);

    // With two strings, row 5 has no element, so a pixel that keeps this striking colour shows
    // that nothing was painted there.
    image.fill(Qt::magenta);
    {
        QPainter painter(&image);
        table_.DrawItem(painter, row, 5, true);
    }
    EXPECT_EQ(image.pixelColor(20, 9), QColor(Qt::magenta));
}

}  // namespace
