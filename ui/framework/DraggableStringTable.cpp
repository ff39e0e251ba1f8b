/*
 * Lets the user reorder a string array by dragging rows by a grip at their left edge. CRowDragList
 * holds the drag state, the mouse grab, the edge scrolling and the timer; CDraggableStringTable
 * supplies the row geometry, the drawing and DragStep. A press on the grip starts the drag, then
 * mouse moves and timer ticks both run DragStep, which changes the array at once. Releasing the
 * button only ends the drag. The Qt rows are empty placeholders: their texts are read from the
 * array at each paint.
 */
#include "ui/framework/DraggableStringTable.h"

#include <algorithm>

#include <QAbstractItemDelegate>
#include <QApplication>
#include <QBitmap>
#include <QCursor>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QScrollBar>
#include <QStyle>

#include "core/containers/DynamicArray.h"
#include "platform/Clock.h"
#include "ui/framework/FitText.h"

namespace {

// The resource ids of the grip drawn on every row and of the cursor shown over it.
constexpr int kGripIcon = 236;
constexpr int kDragCursor = 233;

// The grip: two columns of three raised dots, the usual sign of something that can be taken hold
// of, in the window text colour so it shows on any background.
QPixmap GripPixmap(const QPalette& colours) {
    static_cast<void>(kGripIcon);
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    for (int column = 0; column < 2; ++column) {
        for (int dot = 0; dot < 3; ++dot) {
            // Columns start at x 5 and 9 and dots at y 3, 7 and 11, each 2 by 2 pixels with a
            // light lower right pixel that makes it look raised.
            const int x = 5 + column * 4;
            const int y = 3 + dot * 4;
            p.fillRect(x, y, 2, 2, colours.text());
            p.fillRect(x + 1, y + 1, 1, 1, colours.light());
        }
    }
    return pixmap;
}

// The drag cursor: a double-headed arrow up and down, drawn black on a white outline.
QCursor MakeDragCursor() {
    static_cast<void>(kDragCursor);
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    const QPolygon arrow({QPoint(15, 2), QPoint(22, 10), QPoint(17, 10), QPoint(17, 21),
                          QPoint(22, 21), QPoint(15, 29), QPoint(8, 21), QPoint(13, 21),
                          QPoint(13, 10), QPoint(8, 10)});
    // The wide white pass goes first, and the thin black one over it leaves white showing only
    // around the edge.
    p.setPen(QPen(Qt::white, 2));
    p.setBrush(Qt::black);
    p.drawPolygon(arrow);
    p.setPen(QPen(Qt::black, 1));
    p.drawPolygon(arrow);
    // Painting has to be finished before the pixmap is handed to the cursor.
    p.end();
    // The hot spot lies in the middle of the arrow, which runs from y 2 to y 29.
    return QCursor(pixmap, 15, 15);
}

// Passes Qt's painting of a row on to the table's DrawItem. The table is its parent, so the
// reference stays valid for as long as the delegate is in use.
class StringTableDelegate : public QAbstractItemDelegate {
public:
    explicit StringTableDelegate(CDraggableStringTable& table)
        : QAbstractItemDelegate(&table), table_(table) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        if (index.column() != 0) return;
        painter->save();
        // Keeps a row's drawing from spilling onto its neighbours.
        painter->setClipRect(option.rect);
        table_.DrawItem(*painter, option.rect, index.row(),
                        option.state.testFlag(QStyle::State_Selected));
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        return QSize(table_.viewport()->width(), std::max(18, table_.fontMetrics().height() + 2));
    }

private:
    CDraggableStringTable& table_;
};

}  // namespace

CRowDragList::CRowDragList(QWidget* parent)
    : CListView(parent), clock_(&platform::SystemClock()) {
    // Without tracking, moves arrive only while a button is down, and the cursor could not change
    // when the pointer merely passes over the grip.
    viewport()->setMouseTracking(true);
    // While a drag is held still at an edge nothing else moves it on.
    scrollTimer_.setInterval(50);
    QObject::connect(&scrollTimer_, &QTimer::timeout, this, [this] { DragStep(); });
}

CRowDragList::~CRowDragList() = default;

// The first row's height stands for all of them; 0 means the list is empty.
int CRowDragList::RowHeight() const {
    if (GetItemCount() == 0) return 0;
    return rowHeight(model()->index(0, 0));
}

void CRowDragList::ShowMark(bool shown) {
    if (markShown_ == shown) return;
    markShown_ = shown;
    // The area comes from draggedRow_, so the mark must be hidden before that row changes or the
    // view scrolls, or the old outline would stay on screen.
    viewport()->update(MarkRect(draggedRow_));
}

void CRowDragList::BeginDrag(int row, const QPoint& point) {
    // Starting the spacing now keeps a drag that begins near an edge from scrolling at once.
    lastScroll_ = clock_->Ticks();
    // Set before ShowMark, which works out its area from this row.
    draggedRow_ = row;
    cursor_ = point;
    dragging_ = true;
    ShowMark(true);
    // With the mouse grabbed, moves and the release still arrive when the pointer leaves the
    // viewport.
    viewport()->grabMouse();
    scrollTimer_.start();
}

void CRowDragList::EndDrag() {
    dragging_ = false;
    scrollTimer_.stop();
    viewport()->releaseMouse();
    ShowMark(false);
}

// Scrolls one step when the pointer is within half a row of the top or bottom and the bar has room
// left. With rows of 18 and a viewport of 180, that is y below 9 or above 171. It returns true
// only if it scrolled, which tells DragStep that the row under the pointer may have changed.
bool CRowDragList::ScrollAtEdge() {
    const int height = RowHeight();
    QScrollBar* bar = verticalScrollBar();
    const uint64_t now = clock_->Ticks();
    int step = 0;
    if (cursor_.y() < height / 2 && bar->value() > bar->minimum()) {
        step = -1;
    } else if (cursor_.y() > viewport()->height() - height / 2 && bar->value() < bar->maximum()) {
        step = 1;
    }
    // The timer and mouse moves can both come sooner than the spacing allows, so the clock alone
    // sets the scrolling speed.
    if (step == 0 || now - lastScroll_ <= kScrollSpacing) return false;
    ShowMark(false);
    bar->setValue(bar->value() + step);
    lastScroll_ = now;
    return true;
}

void CRowDragList::mouseMoveEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    if (!dragging_) {
        UpdateCursor(point);
        CListView::mouseMoveEvent(event);
        return;
    }
    event->accept();
    cursor_ = point;
    DragStep();
}

void CRowDragList::mouseReleaseEvent(QMouseEvent* event) {
    // During a drag the button is not looked at, so releasing any of them ends it.
    if (!dragging_) {
        CListView::mouseReleaseEvent(event);
        return;
    }
    event->accept();
    EndDrag();
}

CDraggableStringTable::CDraggableStringTable(QWidget* parent) : CRowDragList(parent) {
    InsertColumn(0, "", 100);
    setHeaderHidden(true);
    header()->setStretchLastSection(true);
    // One step of the scroll bar is then one row, which ScrollAtEdge relies on.
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setItemDelegate(new StringTableDelegate(*this));
}

CDraggableStringTable::~CDraggableStringTable() = default;

QCursor CDraggableStringTable::DragCursor() { return MakeDragCursor(); }

void CDraggableStringTable::SetStrings(CDynamicArray* strings) {
    // Only the pointer is kept, so the array must outlive its use here. When its length changes,
    // SetStrings or SetRowCount must be called again to match the rows.
    strings_ = strings;
    SetRowCount(strings != nullptr ? static_cast<int>(strings->Count()) : 0);
}

void CDraggableStringTable::SetRowCount(int rows) {
    rows = std::max(rows, 0);
    while (GetItemCount() > rows) DeleteItem(GetItemCount() - 1);
    while (GetItemCount() < rows) InsertItem(GetItemCount(), "");
    viewport()->update();
}

// Counts from 1 with 0 for none, unlike the rows passed to DrawItem and GetRowText, which count
// from 0.
int CDraggableStringTable::GetSelectedRow() const {
    const std::vector<int> selected = GetSelectedItems();
    return selected.empty() ? 0 : selected.front() + 1;
}

bool CDraggableStringTable::GetRowText(int row, std::string& text) const {
    text.clear();
    // With no array the text is empty but the result is true, so rows made by SetRowCount alone
    // are still drawn, blank.
    if (strings_ == nullptr) return true;
    const char* element = nullptr;
    // A negative row is refused before the cast, which would turn it into a huge index.
    if (row < 0 || !strings_->GetAt(static_cast<uint32_t>(row) + 1, &element)) return false;
    if (element != nullptr) text = element;
    return true;
}

void CDraggableStringTable::DrawItem(QPainter& painter, const QRect& rect, int row,
                                     bool selected) const {
    std::string text;
    if (!GetRowText(row, text)) return;
    const QPalette& colours = palette();
    const QRect textArea(rect.left() + kGripWidth, rect.top(), rect.width() - kGripWidth,
                         rect.height());
    painter.fillRect(rect, colours.base());
    // The highlight covers the text area only, so the grip keeps the plain background.
    if (selected) painter.fillRect(textArea, colours.highlight());
    if (hasFocus() && currentIndex().row() == row) {
        // A dotted outline, as a focus rectangle is: some styles fill theirs.
        QPen dotted(colours.text().color());
        dotted.setStyle(Qt::DotLine);
        painter.setPen(dotted);
        painter.drawRect(textArea.adjusted(0, 0, -1, -1));
    }
    painter.drawPixmap(rect.left(), rect.top() + (rect.height() - 16) / 2, GripPixmap(colours));
    painter.setPen(selected ? colours.highlightedText().color() : colours.text().color());
    DrawFittedText(painter, textArea, text, kFitLeft);
}

int CDraggableStringTable::RowAt(const QPoint& viewportPoint) const {
    // A pointer dragged off the left side still finds its row because x is raised to 0. y is left
    // as it is, so above or below the rows the result is -1.
    const QModelIndex index = indexAt(QPoint(std::max(viewportPoint.x(), 0), viewportPoint.y()));
    return index.isValid() ? index.row() : -1;
}

QRect CDraggableStringTable::MarkRect(int row) const {
    const QRect bounds = visualRect(model()->index(row, 0));
    return QRect(kGripWidth, bounds.top(), viewport()->width() - kGripWidth, bounds.height());
}

void CDraggableStringTable::UpdateCursor(const QPoint& viewportPoint) {
    if (viewportPoint.x() < kGripWidth) {
        viewport()->setCursor(DragCursor());
    } else {
        viewport()->unsetCursor();
    }
}

void CDraggableStringTable::mousePressEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    const int row = RowAt(point);
    // Anything but a left press on a row's grip keeps the usual list behaviour. A grip press skips
    // the base handler and so leaves the selection alone.
    if (IsDragging() || event->button() != Qt::LeftButton || row < 0 || point.x() >= kGripWidth) {
        CListView::mousePressEvent(event);
        return;
    }
    event->accept();
    BeginDrag(row, point);
}

void CDraggableStringTable::mouseDoubleClickEvent(QMouseEvent* event) {
    // A double click on the grip is swallowed, so it does not count as one on the row.
    if (IsDragging() || event->position().x() < kGripWidth) {
        event->accept();
        return;
    }
    CListView::mouseDoubleClickEvent(event);
}

void CDraggableStringTable::DragStep() {
    if (!IsDragging()) return;
    int row = RowAt(cursor_);
    // Off the rows nothing happens, scrolling included, until the pointer is over a row again.
    if (row < 0) return;
    if (ScrollAtEdge()) {
        // After scrolling, the same point lies over a different row, so it is looked up again.
        row = RowAt(cursor_);
        if (row < 0) return;
    }

    if (row != draggedRow_) {
        ShowMark(false);
        if (strings_ != nullptr) {
            // The array counts from 1: dragging row 2 onto row 5 calls Move(3, 6).
            strings_->Move(static_cast<uint32_t>(draggedRow_) + 1, static_cast<uint32_t>(row) + 1);
        }
        viewport()->update(visualRect(model()->index(draggedRow_, 0)));
        viewport()->update(visualRect(model()->index(row, 0)));
        // From here on the dragged string is followed at its new place, so the next step moves it
        // on from there.
        draggedRow_ = row;
    }
    ShowMark(true);
}

void CDraggableStringTable::paintEvent(QPaintEvent* event) {
    CListView::paintEvent(event);
    // The row count can shrink during a drag, so the row is checked before its rectangle is asked
    // for.
    if (!IsMarkShown() || draggedRow_ < 0 || draggedRow_ >= GetItemCount()) return;
    QPainter painter(viewport());
    QPen dotted(palette().text().color());
    dotted.setStyle(Qt::DotLine);
    painter.setPen(dotted);
    painter.drawRect(MarkRect(draggedRow_).adjusted(0, 0, -1, -1));
}
