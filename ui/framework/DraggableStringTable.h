// CDraggableStringTable: a one-column list of texts that the user puts into another order by
// dragging rows by the grip at their left edge. The texts stay in the caller's CDynamicArray of
// text pointers (row n shows element n + 1); the table moves the array's elements while the drag
// goes on, so the array is in the new order when the button is released.
//
//   CDynamicArray names(sizeof(const char*));
//   for (const char* name : kNames) names.InsertAt(1, CDynamicArray::kEndIndex, &name);
//   CDraggableStringTable table(dialog);
//   table.SetStrings(&names);                  // and as many rows as the array holds
//
// A press on a row within 16 pixels of the left edge (over the grip, where the drag cursor
// shows) starts a drag; anywhere else it is an ordinary click that selects. A drag leaves the
// selection as it was and never runs a loop of its own: it follows the mouse events with the
// mouse grabbed, and while the cursor lies within half a row of the top or bottom edge a timer
// scrolls one row at a time, at most once per 10 ticks of the clock.
//
// The table never frees the array or its texts. Rows without an element are not drawn. GUI thread
// only.
#pragma once

#include <cstdint>
#include <string>

#include <QTimer>

#include "platform/qt/ListView.h"

class CDynamicArray;

namespace platform {
class Clock;
}

// CRowDragList: the drag-and-scroll both dragging lists share. A deriving list starts a drag from
// its own press (BeginDrag, over the part of a row it drags by); from then on the mouse is grabbed,
// every move runs DragStep at the cursor's place, and while the cursor is held still a timer runs
// it too, so that ScrollAtEdge scrolls on within half a row of the top or bottom edge, one row at
// most once per kScrollSpacing ticks. The release ends the drag. The list frames the dragged row's
// MarkRect with the mark while the drag shows it.
class CRowDragList : public platform::CListView {
public:
    // The least ticks between two scrolls of one row while a drag is held at an edge.
    static constexpr uint64_t kScrollSpacing = 10;

    ~CRowDragList() override;

    bool IsDragging() const { return dragging_; }
    bool IsMarkShown() const { return markShown_; }
    int DraggedRow() const { return draggedRow_; }

    // The clock the scroll spacing is measured with; the system's unless a test sets one.
    void SetClock(platform::Clock& clock) { clock_ = &clock; }

protected:
    explicit CRowDragList(QWidget* parent);

    // Starts dragging row, pressed at point (viewport coordinates).
    void BeginDrag(int row, const QPoint& point);
    void EndDrag();
    // One step of the drag at the cursor's last place (cursor_).
    virtual void DragStep() = 0;
    // Scrolls one row when the cursor lies at an edge the list can scroll past and the spacing
    // has passed, hiding the mark first; true when it scrolled.
    bool ScrollAtEdge();
    // The cursor over point while no drag goes on.
    virtual void UpdateCursor(const QPoint& viewportPoint) = 0;
    // The rectangle the drag mark frames for row.
    virtual QRect MarkRect(int row) const = 0;
    void ShowMark(bool shown);
    int RowHeight() const;

    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

    QPoint cursor_;
    int draggedRow_ = -1;

private:
    // Runs DragStep while the cursor is held still, so that a drag at an edge scrolls on.
    QTimer scrollTimer_;
    platform::Clock* clock_;
    uint64_t lastScroll_ = 0;
    bool dragging_ = false;
    bool markShown_ = false;
};

class CDraggableStringTable : public CRowDragList {
public:
    // The width of the grip column, in pixels.
    static constexpr int kGripWidth = 16;

    explicit CDraggableStringTable(QWidget* parent = nullptr);
    ~CDraggableStringTable() override;

    // The cursor over the grip (resource 233), for the other lists whose rows are dragged.
    static QCursor DragCursor();

    // The texts the rows show; the table keeps as many rows as the array holds elements when
    // this is called. Null shows empty rows.
    void SetStrings(CDynamicArray* strings);
    CDynamicArray* Strings() const { return strings_; }
    // Sets the number of rows, for a caller that changed the array's count.
    void SetRowCount(int rows);

    // The 1-based number of the first selected row; 0 when none is.
    int GetSelectedRow() const;
    // The text row (from 0) shows; false when the array has no element for it.
    bool GetRowText(int row, std::string& text) const;

    // Paints row into rect: the grip, then the text fitted into the rest.
    void DrawItem(QPainter& painter, const QRect& rect, int row, bool selected) const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // One step of the drag at the cursor's last place: scroll at an edge, move the element.
    void DragStep() override;
    void UpdateCursor(const QPoint& viewportPoint) override;
    int RowAt(const QPoint& viewportPoint) const;
    // The rectangle the drag mark frames: the row from the grip's right edge to the client's.
    QRect MarkRect(int row) const override;

    CDynamicArray* strings_ = nullptr;
};
