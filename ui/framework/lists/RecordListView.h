// CRecordListView: the list of a record list window. One row stands for one record of a record
// collection, one column for one field of it; the user inserts, removes and re-assigns columns
// from the header's menu, widens a column to its contents by double-clicking its divider, sorts by
// clicking a heading (Shift-click for the secondary sort) and selects rows.
//
//   CRecordListView view;
//   view.InitColumnState();
//   view.SetRecords(&collection);               // not owned; row n shows record n + 1
//   view.AppendColumn({1, 120, 20, 400, 129, "Name"});
//   for (...) view.AppendItem();                // one empty row per record
//   std::vector<CRecord*> chosen = view.GetSelectedRecords();
//
// Why the rows hold no text
// -------------------------
// A list of 100,000 defects must fill and re-sort at once. The model behind the table knows only
// how many rows there are; a delegate asks the row's record for each cell's text while the row is
// painted (CRecord::GetFieldText) and fits it into the cell (FitText). Inserting, removing or
// re-sorting records therefore only changes a count and repaints: the collection's order is the
// rows' order, always. Asked for a cell's text or a heading (a screen reader, a copy), the model
// asks the view in turn (CellText, the header's HeadingText), so that what is read is what is
// painted, the pictures of a column of marks in words.
//
// Sorting. The record collection's own sort settings (direction, primary and secondary field)
// order the rows; the view's sort columns only say which headings carry the marks, and the layout
// stores both the columns and the view's sort state (ColumnLayout). A click on the primary heading
// toggles the collection's direction and the view's primaryDirection with it, so that the layout
// saved next keeps the direction the user sees.
//
// Rows, columns and sort columns are 1-based in this interface, as the collection's positions are.
//
// GUI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <QTableView>

#include "core/containers/FileStream.h"
#include "platform/qt/MenuTable.h"
#include "ui/framework/lists/ColumnLayout.h"

class CRecord;
class QPainter;
class CRecordTable;
class CRecordHeaderCtrl;
class CRecordListModel;

class CRecordListView : public QTableView {
public:
    // Commands of the header menu that every list carries; the field commands follow them, field
    // n of a list's field table being command kColumnFieldBase + n.
    static constexpr uint32_t kInsertColumnCommand = 32842;
    static constexpr uint32_t kRemoveColumnCommand = 32843;
    static constexpr uint32_t kColumnFieldBase = 32843;
    // Codes of SetColumn for the two commands above.
    static constexpr int kInsertColumnCode = 1000;
    static constexpr int kRemoveColumnCode = 1001;
    // The broadcast a list's owner hears for Enter in the list and a double click on a row.
    static constexpr int32_t kOpenBroadcast = 9002;

    explicit CRecordListView(QWidget* parent = nullptr);
    ~CRecordListView() override;

    // ---- Columns and sort state ---------------------------------------------------------------

    // No columns, no menu column, sort columns 2 and -1, directions 1 and 1.
    void InitColumnState();
    // Appends a copy of column at the end, its position after the last column.
    void AppendColumn(const ColumnDescriptor& column);
    // Every column's width from the control, and every position from the widths.
    void RefreshColumnGeometry();
    int GetColumnCount() const { return static_cast<int>(layout_.columns.size()); }
    // The descriptor of column n; null when there is none.
    const ColumnDescriptor* GetColumn(int n) const;
    // fieldId of column n; 0 when there is none.
    int16_t GetColumnId(int n) const;
    const ColumnLayout& Layout() const { return layout_; }

    int16_t PrimarySortColumn() const { return layout_.primarySortColumn; }
    int16_t SecondarySortColumn() const { return layout_.secondarySortColumn; }
    int16_t PrimaryDirection() const { return layout_.primaryDirection; }
    void SetSortColumns(int16_t primary, int16_t secondary);
    // fieldId of the primary (secondary) sort column; 0 when that column does not exist.
    int16_t GetPrimarySortFieldId() const { return GetColumnId(layout_.primarySortColumn); }
    int16_t GetSecondarySortFieldId() const { return GetColumnId(layout_.secondarySortColumn); }

    // The table's default columns and sort columns; the base has none.
    virtual void BuildColumns() {}
    // The menu resource of the header menu (platform::MenuTable::Find); 0, no menu, in the base.
    virtual uint32_t GetContextMenuId() const { return 0; }
    // The header menu's entries: the menu of GetContextMenuId; empty for none.
    std::span<const platform::MenuEntry> ContextMenu() const;
    // The column commands: 1000 inserts a "<not set>" column before column, 1001 removes column
    // (never below two columns: the warning 22905 instead). A subclass handles its field codes
    // and passes these two on. False for a code the list does not know.
    virtual bool SetColumn(int column, int code);
    // The widest text column's field gives over every record of the collection, in the list's
    // font.
    int16_t GetColumnTextWidth(int column) const;
    // Column n becomes column, at its current width; nothing when there is no column n.
    void ReplaceColumn(int n, const ColumnDescriptor& column);
    // Column n shows field code under caption, read from the left, at its current width: what a
    // field chosen in the column menu does. False when caption is empty or there is no column n.
    bool SetFieldColumn(int n, int code, std::string_view caption);

    // ---- Cells ----------------------------------------------------------------------------------

    // Draws a column of pictures in place of the field's text; true when column is one (the cell
    // is then done). None in the base.
    virtual bool PaintPictureCell(QPainter&, const QRect&, CRecord&,
                                  const ColumnDescriptor&) const {
        return false;
    }
    // Whether the record's row, unselected, is drawn in the disabled text colour; never in the
    // base.
    virtual bool IsRowGreyed(const CRecord&) const { return false; }
    // What the pictures of column say about record, in words, for a column of pictures: true,
    // and text set (empty where no picture stands). False for a column of text, as in the base.
    virtual bool PictureCellText(const CRecord&, const ColumnDescriptor&, std::string&) const {
        return false;
    }
    // What cell (row, column n) says: its field's text, or its pictures' meaning; empty for a
    // cell that shows nothing. The list's model answers it, so that a screen reader reads what
    // the screen shows.
    std::string CellText(int row, int n) const;
    // The alignment column n's cells are drawn in (FitAlignment): its format's, except that the
    // first column always reads from the left, as the list control keeps its first column
    // whatever format it was given.
    int CellAlignment(int n) const;

    // The stored layout: version 258 always; reading takes a whole layout of 256 to 258 or
    // nothing (the columns and sort state stay). True when one was taken.
    void SaveLayout(CFileStream& file);
    bool LoadLayout(CFileStream& file);

    // ---- Records and rows ---------------------------------------------------------------------

    void SetRecords(CRecordTable* records) { records_ = records; }
    CRecordTable* Records() const { return records_; }
    CRecord* RecordOfRow(int row) const;

    int RowCount() const;
    void AppendItem();
    // An empty row at row n; the rows from n on move down.
    void InsertItemAt(int n);
    // count rows from row first.
    void DeleteRows(int count, int first);
    void DeleteAllRows();
    // Sets the row count at once (the collection was filled or emptied as a whole).
    void SetRowCount(int count);
    void RedrawItems();

    // ---- Selection ----------------------------------------------------------------------------

    bool HasSelection() const;
    int GetSelectedCount() const;
    // The selected rows, ascending.
    std::vector<int> GetSelectedRows() const;
    bool IsRowSelected(int n) const;
    void SetRowSelected(int n, bool on);
    void ClearSelection();
    void SelectAll();
    int GetFirstSelectedRow() const;
    void EnsureRowVisible(int n);
    // The record of the row that has the focus; null when none.
    CRecord* GetFocusedRecord() const;
    // Gives the focus to record's row; nothing for a record the list does not show.
    void SetFocusedRecord(CRecord* record);
    // The records of the selected rows, in row order.
    std::vector<CRecord*> GetSelectedRecords() const;
    // Selects exactly the rows whose records are in records; with scroll, the first comes into
    // view.
    void SelectRecords(std::span<CRecord* const> records, bool scroll);

    // ---- What the user does -------------------------------------------------------------------

    // A click on heading column (0-based), with or without Shift.
    void OnColumnClick(int column, bool shift);
    // The column whose inside (3 pixels in from either edge) holds the content x; 0 for none.
    int ColumnAtMenuPoint(int x) const;
    int MenuColumn() const { return menuColumn_; }
    // Opens the header menu for a right-click at x of the header (content coordinates) shown at
    // globalPos. False, and no menu, for a click on no column, an edge or a fixed column, or a
    // list without a menu.
    bool OpenHeaderMenu(int x, const QPoint& globalPos);
    // A command of the header menu.
    void OnHeaderCommand(uint32_t id);
    // Double-click on the divider after column (0-based): the column takes the width of its
    // widest text plus 16.
    void OnDividerDoubleClick(int column);

    // Who hears Enter and a double click on a row (kOpenBroadcast); none until set, and none
    // again after InitColumnState.
    void SetOwnerBroadcast(std::function<void(int32_t)> owner) { owner_ = std::move(owner); }
    // Called after the selection changed by the user or the code.
    void SetSelectionListener(std::function<void()> listener) { selectionListener_ = std::move(listener); }

    CRecordHeaderCtrl* HeaderCtrl() const { return header_; }
    // The row height every row has.
    static int RowHeightFor(const QFont& font);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;
    // The row that has the focus carries a dotted frame across every column while the list has
    // the keyboard, selected or not, so that the user sees where the arrow keys stand.
    void paintEvent(QPaintEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void SyncHeader();
    void ApplyColumnsToControl();

    ColumnLayout layout_;
    int menuColumn_ = 0;
    CRecordTable* records_ = nullptr;
    CRecordListModel* model_ = nullptr;
    CRecordHeaderCtrl* header_ = nullptr;
    std::function<void(int32_t)> owner_;
    std::function<void()> selectionListener_;
    bool syncing_ = false;
};
