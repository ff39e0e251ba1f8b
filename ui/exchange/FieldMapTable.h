// CFieldMapTable: the field list of the Import and Export dialogs. Each row is one FieldMapEntry
// of the dialog's rows (the table points at them, it never owns them): a tick in the check column
// when the row is enabled, the field's name in the field column, and for the import a value
// column in front with the previewed line's value of that column.
//
//   std::vector<FieldMapEntry> rows = ExportRowsOfTable(document.Defects());
//   CExportTable table(dialog);
//   table.SetRows(&rows);            // one list row per entry
//
// A press in the check column toggles the row's enabled flag. A press in the field column drags
// the row: the mouse is grabbed, and every row the cursor crosses swaps places with the dragged
// one, whole entry and all, so the names move against the preview values, which stay where they
// are. A drag never runs a loop of its own: it follows the mouse events, and while the cursor is
// held within half a row of the top or bottom edge a timer scrolls one row, at most once per 10
// ticks. Over the check column the check cursor shows (202), over a row's field the drag cursor
// (233). GUI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "exchange/text/FieldMapEntry.h"
#include "ui/framework/DraggableStringTable.h"

class CFieldMapTable : public CRowDragList {
public:
    // withValues: the import's three columns (value 170, check 20, field 170 pixels); else the
    // export's two (check 20, field 120).
    CFieldMapTable(bool withValues, QWidget* parent);
    ~CFieldMapTable() override;

    // The rows shown; as many list rows as entries. Null shows none.
    void SetRows(std::vector<FieldMapEntry>* rows);
    std::vector<FieldMapEntry>* Rows() const { return rows_; }
    // The value column's texts, by row; rows past the end show none.
    void SetValues(std::vector<std::string> values);
    const std::vector<std::string>& Values() const { return values_; }

    int CheckColumn() const { return withValues_ ? 1 : 0; }
    int FieldColumn() const { return CheckColumn() + 1; }
    // A cell's rectangle in the viewport's coordinates, for drawing and for tests' clicks.
    QRect CellRect(int row, int column) const;

    // Paints one cell of row into rect.
    void DrawCell(QPainter& painter, const QRect& rect, int row, int column, bool selected) const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int RowAt(const QPoint& viewportPoint) const;
    int ColumnAt(const QPoint& viewportPoint) const;
    void DragStep() override;
    void UpdateCursor(const QPoint& viewportPoint) override;
    // The dragged row's field cell.
    QRect MarkRect(int row) const override;

    bool withValues_;
    std::vector<FieldMapEntry>* rows_ = nullptr;
    std::vector<std::string> values_;
};

// The Import dialog's list (control 1293).
class CImportTable : public CFieldMapTable {
public:
    explicit CImportTable(QWidget* parent = nullptr) : CFieldMapTable(true, parent) {}
};

// The Export dialog's list (control 1297).
class CExportTable : public CFieldMapTable {
public:
    explicit CExportTable(QWidget* parent = nullptr) : CFieldMapTable(false, parent) {}
};
