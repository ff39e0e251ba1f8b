/*
 * Draws and edits a list whose entries live in the caller's vector. The view's own items are empty
 * placeholders that supply row geometry, selection and scrolling, while the delegate hands each
 * cell to DrawCell, which reads rows_ and values_ at paint time. Presses write straight into the
 * caller's entries: mousePressEvent flips a flag or begins a drag, and DragStep then swaps
 * entries, working from the cursor_ and draggedRow_ it shares with the base class. SetRows has to
 * be called again when the number of entries changes, because placeholders are made only there.
 */
#include "ui/exchange/FieldMapTable.h"

#include <algorithm>
#include <utility>

#include <QAbstractItemDelegate>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include "platform/Clock.h"
#include "platform/qt/Resources.h"
#include "ui/framework/DraggableStringTable.h"
#include "ui/framework/FitText.h"

namespace {

class FieldMapDelegate : public QAbstractItemDelegate {
public:
    // The table is also the QObject parent and so deletes the delegate; setItemDelegate takes no
    // ownership.
    explicit FieldMapDelegate(CFieldMapTable& table) : QAbstractItemDelegate(&table), table_(table) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // The clip keeps a wide text or the icon inside its cell, and save/restore keeps that clip
        // and the pen from reaching the next cell the view paints.
        painter->save();
        painter->setClipRect(option.rect);
        table_.DrawCell(*painter, option.rect, index.row(), index.column(),
                        option.state.testFlag(QStyle::State_Selected));
        painter->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        // The floor of 18 leaves the 16 pixel tick a pixel above and below; a font 20 pixels high
        // gives rows of 22.
        return QSize(20, std::max(18, table_.fontMetrics().height() + 2));
    }

private:
    CFieldMapTable& table_;
};

}  // namespace

CFieldMapTable::CFieldMapTable(bool withValues, QWidget* parent)
    : CRowDragList(parent), withValues_(withValues) {
    if (withValues_) {
        InsertColumn(0, "", 170, true);
        InsertColumn(1, "", 20);
        InsertColumn(2, "", 170);
    } else {
        InsertColumn(0, "", 20);
        InsertColumn(1, "", 120);
    }
    // The hidden header still holds the column positions and widths that CellRect, ColumnAt and
    // paintEvent read.
    setHeaderHidden(true);
    header()->setStretchLastSection(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setItemDelegate(new FieldMapDelegate(*this));
}

CFieldMapTable::~CFieldMapTable() = default;

void CFieldMapTable::SetRows(std::vector<FieldMapEntry>* rows) {
    // A running drag holds a row number of the old vector, so it ends before the pointer changes.
    if (IsDragging()) EndDrag();
    rows_ = rows;
    const int count = rows != nullptr ? static_cast<int>(rows->size()) : 0;
    DeleteAllItems();
    for (int row = 0; row < count; ++row) InsertItem(row, "");
    viewport()->update();
}

void CFieldMapTable::SetValues(std::vector<std::string> values) {
    values_ = std::move(values);
    viewport()->repaint();
}

// The row's top and height come from column 0 and the horizontal extent from the header, so the
// result follows both scroll positions.
QRect CFieldMapTable::CellRect(int row, int column) const {
    const QRect bounds = visualRect(model()->index(row, 0));
    return QRect(header()->sectionViewportPosition(column), bounds.top(), header()->sectionSize(column),
                 bounds.height());
}

void CFieldMapTable::DrawCell(QPainter& painter, const QRect& rect, int row, int column, bool selected) const {
    const QPalette& colours = palette();
    painter.fillRect(rect, selected ? colours.highlight() : colours.base());
    // The background is already filled here, so a placeholder without an entry shows as an empty
    // cell.
    if (rows_ == nullptr || row < 0 || row >= static_cast<int>(rows_->size())) return;
    const FieldMapEntry& entry = (*rows_)[row];
    painter.setPen(selected ? colours.highlightedText().color() : colours.text().color());
    if (column == CheckColumn()) {
        if (entry.enabled != 0) {
            painter.drawPixmap(rect.left(), rect.top() + (rect.height() - 16) / 2,
                               platform::Resources::IconPixmap(platform::Resources::kCheckIcon, 16));
        }
    } else if (column == FieldColumn()) {
        DrawFittedText(painter, rect, entry.Name(), kFitLeft);
    } else if (row < static_cast<int>(values_.size())) {
        DrawFittedText(painter, rect, values_[row], kFitRight);
    }
}

// Looks up the row at x = 0, so only the height of the point counts: during a drag the cursor may
// be far to the side and still pick a row. Below the last row the result is -1.
int CFieldMapTable::RowAt(const QPoint& viewportPoint) const {
    const QModelIndex index = indexAt(QPoint(0, viewportPoint.y()));
    return index.isValid() ? index.row() : -1;
}

// Gives -1 to the right of the last section, which matches neither the check nor the field column.
int CFieldMapTable::ColumnAt(const QPoint& viewportPoint) const {
    return header()->logicalIndexAt(viewportPoint.x());
}

void CFieldMapTable::UpdateCursor(const QPoint& viewportPoint) {
    const int column = ColumnAt(viewportPoint);
    if (column == CheckColumn()) {
        viewport()->setCursor(platform::Resources::Cursor(platform::Resources::kCheckCursor));
    } else if (column == FieldColumn() && RowAt(viewportPoint) >= 0) {
        viewport()->setCursor(CDraggableStringTable::DragCursor());
    } else {
        viewport()->unsetCursor();
    }
}

QRect CFieldMapTable::MarkRect(int row) const {
    return row >= 0 ? CellRect(row, FieldColumn()) : QRect();
}

void CFieldMapTable::mousePressEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    const int row = RowAt(point);
    const int column = ColumnAt(point);
    // A press during a drag, with another button or off the entries goes to the base class, so the
    // code below can index rows_ unchecked.
    if (IsDragging() || event->button() != Qt::LeftButton || row < 0 || rows_ == nullptr ||
        row >= static_cast<int>(rows_->size())) {
        CListView::mousePressEvent(event);
        return;
    }
    if (column == CheckColumn()) {
        event->accept();
        FieldMapEntry& entry = (*rows_)[row];
        entry.enabled = entry.enabled != 0 ? 0 : 1;
        viewport()->update(CellRect(row, column));
        return;
    }
    if (column != FieldColumn()) {
        CListView::mousePressEvent(event);
        return;
    }
    event->accept();
    BeginDrag(row, point);
}

void CFieldMapTable::mouseDoubleClickEvent(QMouseEvent* event) {
    // A double click is two presses: each already toggled or dragged.
    event->accept();
}

void CFieldMapTable::DragStep() {
    if (!IsDragging() || rows_ == nullptr) return;
    // The row is looked up again after a scroll, since another row then lies under a cursor that
    // has not moved.
    int row = RowAt(cursor_);
    if (ScrollAtEdge()) row = RowAt(cursor_);
    if (row < 0 || row >= static_cast<int>(rows_->size())) return;
    // Every row crossed swaps with the dragged one, so however far the mouse jumped between two
    // events the rows between keep their order and move by one.
    while (row != draggedRow_) {
        // The mark is taken away while draggedRow_ still names the row it is drawn on, and comes
        // back after the loop at the final row. Dragging row 2 to row 5 swaps 2-3, 3-4 and 4-5, so
        // the former rows 3 to 5 become 2 to 4.
        ShowMark(false);
        const int next = draggedRow_ + (row > draggedRow_ ? 1 : -1);
        std::swap((*rows_)[draggedRow_], (*rows_)[next]);
        // The rectangle covers column 0 only, so it is widened by the viewport's width to repaint
        // the whole row.
        viewport()->update(visualRect(model()->index(draggedRow_, 0)).adjusted(0, 0, viewport()->width(), 0));
        viewport()->update(visualRect(model()->index(next, 0)).adjusted(0, 0, viewport()->width(), 0));
        draggedRow_ = next;
    }
    ShowMark(true);
}

void CFieldMapTable::paintEvent(QPaintEvent* event) {
    // The cells are painted first, as their backgrounds would otherwise cover the lines and the
    // mark.
    CListView::paintEvent(event);
    QPainter painter(viewport());
    painter.setPen(Qt::black);
    const int left = header()->sectionViewportPosition(CheckColumn());
    // The last pixel inside the check column: with columns of 170 and 20 pixels and no scrolling,
    // the lines stand at x = 170 and x = 189.
    const int right = left + header()->sectionSize(CheckColumn()) - 1;
    if (withValues_) painter.drawLine(left, 0, left, viewport()->height());
    painter.drawLine(right, 0, right, viewport()->height());
    if (IsMarkShown() && draggedRow_ >= 0 && draggedRow_ < GetItemCount()) {
        QPen dotted(palette().text().color());
        dotted.setStyle(Qt::DotLine);
        painter.setPen(dotted);
        // An outline drawn with a one pixel pen reaches one pixel past the rectangle's width and
        // height, so the rectangle is shrunk to stay in the cell.
        painter.drawRect(CellRect(draggedRow_, FieldColumn()).adjusted(0, 0, -1, -1));
    }
}
