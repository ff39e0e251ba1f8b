/*
 * Draws a collection of records as table rows while keeping three things in step: the column
 * layout, the Qt model's row and column counts, and the header's section widths. Painting and text
 * queries turn a 0-based Qt index into a 1-based row and column, then read the column's field from
 * the record at that position. Inserting or removing a column first pulls the current widths from
 * the header, then changes layout, model and header in that order. Row counts do not follow the
 * collection by themselves, so callers adjust them. Selection and focus are row numbers in Qt, so
 * sorting saves the records behind them and restores both afterwards.
 */
#include "ui/framework/lists/RecordListView.h"

#include <algorithm>
#include <optional>
#include <unordered_set>

#include <QAbstractTableModel>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include "core/RecordTable.h"
#include "core/containers/Messages.h"
#include "ui/framework/FitText.h"
#include "ui/framework/lists/RecordHeaderCtrl.h"

// The rows and columns of a record list as counts only: every cell is drawn from its record, and
// what a cell or a heading says is asked of the view when someone asks (a screen reader, a test),
// never kept.
class CRecordListModel : public QAbstractTableModel {
public:
    explicit CRecordListModel(CRecordListView* view) : QAbstractTableModel(view), view_(view) {}

    // A valid parent is a cell, and cells of a flat table have no children, so it must answer 0.
    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : rows_; }
    int columnCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : columns_;
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid()) return {};
        if (role == Qt::DisplayRole) {
            // Qt counts from 0 and the view from 1, so index (0, 0) asks for CellText(1, 1).
            return QString::fromStdString(view_->CellText(index.row() + 1, index.column() + 1));
        }
        if (role == Qt::TextAlignmentRole) {
            // Whatever alignment is not kFitRight is reported as left.
            return QVariant::fromValue(Qt::AlignVCenter |
                                       (view_->CellAlignment(index.column() + 1) == kFitRight
                                            ? Qt::AlignRight
                                            : Qt::AlignLeft));
        }
        return {};
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || view_->HeaderCtrl() == nullptr) return {};
        if (role == Qt::DisplayRole) return view_->HeaderCtrl()->HeadingText(section);
        if (role == Qt::TextAlignmentRole) {
            // Headings read from the left even over a column whose cells are aligned right.
            return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
        }
        return {};
    }
    // The headings' texts changed: captions, or the sort marks.
    void HeadingsChanged() {
        // With no columns the last section would be -1, which is no valid section to announce.
        if (columns_ > 0) emit headerDataChanged(Qt::Horizontal, 0, columns_ - 1);
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
    }

    int Rows() const { return rows_; }
    // Qt takes the last row inclusively, so first 5 with count 3 announces rows 5 to 7. A count of
    // 0 would put the last row before the first, hence the early return. The count itself may
    // change only between the begin and end calls, because views and the selection adjust
    // themselves there.
    void InsertRows(int first, int count) {
        if (count <= 0) return;
        beginInsertRows(QModelIndex(), first, first + count - 1);
        rows_ += count;
        endInsertRows();
    }
    void RemoveRows(int first, int count) {
        if (count <= 0) return;
        beginRemoveRows(QModelIndex(), first, first + count - 1);
        rows_ -= count;
        endRemoveRows();
    }
    // Only the count changes here. The view updates its layout before calling, so that a cell
    // asked for during the Qt notifications already finds the right descriptor.
    void InsertColumn(int at) {
        beginInsertColumns(QModelIndex(), at, at);
        ++columns_;
        endInsertColumns();
    }
    void RemoveColumn(int at) {
        beginRemoveColumns(QModelIndex(), at, at);
        --columns_;
        endRemoveColumns();
    }
    // Works at the right-hand end, one column at a time, and does nothing when the count already
    // matches. ApplyColumnsToControl therefore goes through 0 to get fresh sections.
    void SetColumnCount(int count) {
        while (columns_ > count) RemoveColumn(columns_ - 1);
        while (columns_ < count) InsertColumn(columns_);
    }

private:
    // The view is also the model's QObject parent, so it outlives the model's use of this pointer.
    CRecordListView* view_;
    int rows_ = 0;
    int columns_ = 0;
};

namespace {

// Draws a cell from its row's record: the view's pictures, or the column's field, fitted, in the
// column's alignment.
class CRecordCellDelegate : public QStyledItemDelegate {
public:
    explicit CRecordCellDelegate(CRecordListView* view) : QStyledItemDelegate(view), view_(view) {}

    // The background is filled before the column or its field is looked up, so a cell with nothing
    // to say still shows whether its row is selected. A row without a record is left unpainted.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        CRecord* record = view_->RecordOfRow(index.row() + 1);
        if (record == nullptr) return;
        const bool selected = (option.state & QStyle::State_Selected) != 0;
        const QPalette& palette = option.palette;
        painter->fillRect(option.rect, selected ? palette.highlight() : palette.base());
        const ColumnDescriptor* column = view_->GetColumn(index.column() + 1);
        if (column == nullptr) return;
        // Pictures take precedence over text, in the same order as CellText asks, which keeps what
        // is read equal to what is drawn.
        if (view_->PaintPictureCell(*painter, option.rect, *record, *column)) return;
        std::string text;
        if (!record->GetFieldText(static_cast<uint16_t>(column->fieldId), text, nullptr)) return;
        // The painter is shared with the cells drawn after this one, so the pen must not leak out.
        painter->save();
        QColor pen = palette.color(QPalette::Text);
        // Selection wins over greying: a greyed row that is selected uses the highlighted text
        // colour, to stay readable on the highlight.
        if (selected) {
            pen = palette.color(QPalette::HighlightedText);
        } else if (view_->IsRowGreyed(*record)) {
            pen = palette.color(QPalette::Disabled, QPalette::Text);
        }
        painter->setPen(pen);
        DrawFittedText(*painter, option.rect, text, view_->CellAlignment(index.column() + 1));
        painter->restore();
    }

private:
    CRecordListView* view_;
};

}  // namespace

// The header and the model must exist before InitColumnState runs at the end, since it resets the
// model's columns and sends the sort marks to the header.
CRecordListView::CRecordListView(QWidget* parent) : QTableView(parent) {
    header_ = new CRecordHeaderCtrl(this);
    model_ = new CRecordListModel(this);
    setHorizontalHeader(header_);
    setModel(model_);
    setItemDelegate(new CRecordCellDelegate(this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(false);
    setWordWrap(false);
    setTabKeyNavigation(false);
    // Qt's own sorting would ask the model to sort, and the model has no order of its own. Heading
    // clicks sort the collection through OnColumnClick instead.
    setSortingEnabled(false);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(RowHeightFor(font()));
    verticalHeader()->setMinimumSectionSize(1);
    InitColumnState();
}

CRecordListView::~CRecordListView() = default;

// A font 16 pixels high gives rows of 20.
int CRecordListView::RowHeightFor(const QFont& font) { return QFontMetrics(font).height() + 4; }

// ---- Columns -----------------------------------------------------------------------------------

void CRecordListView::InitColumnState() {
    // A default layout drops the columns and the sort state together. The row count, records_ and
    // the selection listener stay as they are.
    layout_ = ColumnLayout();
    menuColumn_ = 0;
    owner_ = nullptr;
    model_->SetColumnCount(0);
    SyncHeader();
}

// Moves the marks in the headings only; the records keep their order until the collection is
// sorted.
void CRecordListView::SetSortColumns(int16_t primary, int16_t secondary) {
    layout_.primarySortColumn = primary;
    layout_.secondarySortColumn = secondary;
    SyncHeader();
}

// The header gets the new sort columns before the model announces the change, so that whoever
// re-reads the headings in response sees the new marks.
void CRecordListView::SyncHeader() {
    header_->SetSortColumns(layout_.primarySortColumn, layout_.secondarySortColumn);
    model_->HeadingsChanged();
}

void CRecordListView::AppendColumn(const ColumnDescriptor& column) {
    // Widths the user dragged live in the header until pulled back. Without this, the positions
    // recomputed below would rest on old widths.
    RefreshColumnGeometry();
    ColumnDescriptor added = column;
    if (added.caption.size() > 255) added.caption.resize(255);
    layout_.columns.push_back(added);
    model_->InsertColumn(static_cast<int>(layout_.columns.size()) - 1);
    // Qt takes no negative section size, so such a width becomes 0 in the header.
    header_->resizeSection(static_cast<int>(layout_.columns.size()) - 1, std::max<int>(0, added.width));
    layout_.RecomputePositions();
}

// Copies from header to layout, the reverse of ApplyColumnsToControl. The smaller of the two
// counts bounds the loop, so neither side is read past its end. Widths are stored in 16 bits, so a
// section of 40000 is kept as 32767.
void CRecordListView::RefreshColumnGeometry() {
    const int count = std::min<int>(GetColumnCount(), header_->count());
    for (int i = 0; i < count; ++i) {
        layout_.columns[i].width = static_cast<int16_t>(std::min(header_->sectionSize(i), 32767));
    }
    layout_.RecomputePositions();
}

// Pushes the layout's widths into the header. RefreshColumnGeometry must not run between
// rebuilding the sections and resizing them, or the new sections' default widths would overwrite
// those in the layout.
void CRecordListView::ApplyColumnsToControl() {
    model_->SetColumnCount(0);
    model_->SetColumnCount(GetColumnCount());
    for (int i = 0; i < GetColumnCount(); ++i) {
        header_->resizeSection(i, std::max<int>(0, layout_.columns[i].width));
    }
    layout_.RecomputePositions();
}

// The pointer leads into the layout's vector, so it must not be kept across an insertion, a
// removal or a load. Column 0 gives null, which lets menuColumn_ use 0 for no column.
const ColumnDescriptor* CRecordListView::GetColumn(int n) const {
    if (n < 1 || n > GetColumnCount()) return nullptr;
    return &layout_.columns[n - 1];
}

// A freshly inserted "<not set>" column also has field 0, so 0 alone does not tell a missing
// column from an unassigned one.
int16_t CRecordListView::GetColumnId(int n) const {
    const ColumnDescriptor* column = GetColumn(n);
    return column != nullptr ? column->fieldId : 0;
}

// The result says whether the code was recognised, not whether anything changed: a refused removal
// answers true as well.
bool CRecordListView::SetColumn(int column, int code) {
    if (code == kInsertColumnCode) {
        RefreshColumnGeometry();
        // Any position is accepted. With four columns, 0 inserts before the first and 9 becomes 5,
        // after the last.
        const int at = std::clamp(column, 1, GetColumnCount() + 1);
        ColumnDescriptor added;
        added.fieldId = 0;
        added.width = 64;
        added.spareValue1 = 20;
        added.spareValue2 = 400;
        added.format = 129;
        added.caption = "<not set>";
        // Sort columns are positions, so those at or behind the new column move along with their
        // fields. Inserting at 2 turns a sort column 2 into 3, while 1 and -1 stay.
        if (layout_.primarySortColumn >= at) ++layout_.primarySortColumn;
        if (layout_.secondarySortColumn >= at) ++layout_.secondarySortColumn;
        layout_.columns.insert(layout_.columns.begin() + (at - 1), added);
        model_->InsertColumn(at - 1);
        header_->resizeSection(at - 1, added.width);
        layout_.RecomputePositions();
        SyncHeader();
        viewport()->update();
        return true;
    }
    if (code == kRemoveColumnCode) {
        // The minimum is checked before the column number, so a list of two columns warns whatever
        // column was named.
        if (GetColumnCount() <= 2) {
            AlertIndexed(22900, 6);
            return true;
        }
        if (column < 1 || column > GetColumnCount()) return true;
        RefreshColumnGeometry();
        layout_.columns.erase(layout_.columns.begin() + (column - 1));
        model_->RemoveColumn(column - 1);
        // Removing column 3 turns a sort column 3 into 0, which names no column, and 5 into 4; 2
        // stays as it is.
        auto shift = [column](int16_t& sort) {
            if (sort == column) {
                sort = 0;
            } else if (sort > column) {
                --sort;
            }
        };
        shift(layout_.primarySortColumn);
        shift(layout_.secondarySortColumn);
        layout_.RecomputePositions();
        SyncHeader();
        viewport()->update();
        return true;
    }
    return false;
}

// The width in the given descriptor is ignored in favour of the one on screen, and its position is
// recomputed. The sort columns are not touched, so a sort mark stays with the position even though
// another field now stands there.
void CRecordListView::ReplaceColumn(int n, const ColumnDescriptor& column) {
    if (GetColumn(n) == nullptr) return;
    RefreshColumnGeometry();
    const int16_t width = layout_.columns[n - 1].width;
    layout_.columns[n - 1] = column;
    layout_.columns[n - 1].width = width;
    if (layout_.columns[n - 1].caption.size() > 255) layout_.columns[n - 1].caption.resize(255);
    layout_.RecomputePositions();
    model_->HeadingsChanged();
    header_->viewport()->update();
    viewport()->update();
}

bool CRecordListView::SetFieldColumn(int n, int code, std::string_view caption) {
    const ColumnDescriptor* current = GetColumn(n);
    if (caption.empty() || current == nullptr) return false;
    // Starting from a copy of the current descriptor carries over the values not set here.
    ColumnDescriptor changed = *current;
    changed.fieldId = static_cast<int16_t>(code);
    changed.caption = std::string(caption);
    changed.format = 129;  // a chosen column reads from the left
    ReplaceColumn(n, changed);
    return true;
}

// Reads the field of every record, so the cost grows with the whole collection and not with the
// rows in view. Records that do not yield the field are passed over, and without a collection or
// column the answer is 0.
int16_t CRecordListView::GetColumnTextWidth(int column) const {
    const ColumnDescriptor* descriptor = GetColumn(column);
    if (descriptor == nullptr || records_ == nullptr) return 0;
    const QFontMetrics metrics(font());
    int widest = 0;
    std::string text;
    for (uint32_t i = 1; i <= records_->Count(); ++i) {
        CRecord* record = records_->RecordAt(i);
        // One string serves all records, so each starts with it empty.
        text.clear();
        if (record == nullptr ||
            !record->GetFieldText(static_cast<uint16_t>(descriptor->fieldId), text, nullptr)) {
            continue;
        }
        widest = std::max(widest, metrics.horizontalAdvance(QString::fromStdString(text)));
    }
    return static_cast<int16_t>(std::min(widest, 32767));
}

void CRecordListView::SaveLayout(CFileStream& file) {
    // The header holds the widths as the user last dragged them; without this the file would get
    // the older ones.
    RefreshColumnGeometry();
    layout_.Write(file);
}

bool CRecordListView::LoadLayout(CFileStream& file) {
    // Reading goes into a copy, so a failed read cannot leave the columns or sort state half
    // changed.
    ColumnLayout read = layout_;
    if (!read.Read(file)) return false;
    layout_ = std::move(read);
    // The sections are rebuilt before the sort marks are sent, as the marks refer to columns of
    // the new layout. The records are not re-sorted here.
    ApplyColumnsToControl();
    SyncHeader();
    return true;
}

// ---- Cells -------------------------------------------------------------------------------------

int CRecordListView::CellAlignment(int n) const {
    const ColumnDescriptor* column = GetColumn(n);
    return n == 1 || column == nullptr ? kFitLeft : AlignmentOfFormat(column->format);
}

std::string CRecordListView::CellText(int row, int n) const {
    std::string text;
    CRecord* record = RecordOfRow(row);
    const ColumnDescriptor* column = GetColumn(n);
    if (record == nullptr || column == nullptr) return text;
    if (PictureCellText(*record, *column, text)) return text;
    // A failed read may have left something in the string, so it is emptied.
    if (!record->GetFieldText(static_cast<uint16_t>(column->fieldId), text, nullptr)) text.clear();
    return text;
}

// ---- Rows --------------------------------------------------------------------------------------

CRecord* CRecordListView::RecordOfRow(int row) const {
    // The check must come before the cast: row -1 would otherwise turn into position 4294967295.
    if (records_ == nullptr || row < 1) return nullptr;
    return records_->RecordAt(static_cast<uint32_t>(row));
}

int CRecordListView::RowCount() const { return model_->Rows(); }

// Adds a row, not a record. The row shows whatever the collection holds at that position.
void CRecordListView::AppendItem() { model_->InsertRows(model_->Rows(), 1); }

void CRecordListView::InsertItemAt(int n) {
    // With five rows, n of 3 inserts at index 2, n of 0 at the top, and n of 9 after the last row.
    model_->InsertRows(std::clamp(n - 1, 0, model_->Rows()), 1);
}

void CRecordListView::DeleteRows(int count, int first) {
    if (first < 1 || first > model_->Rows()) return;
    // The count is cut to the rows that exist: with ten rows, five from row 8 removes rows 8 to
    // 10. A count of 0 or less is stopped in RemoveRows.
    model_->RemoveRows(first - 1, std::min(count, model_->Rows() - first + 1));
}

void CRecordListView::DeleteAllRows() { SetRowCount(0); }

// Rows come and go at the end only, so the selection on the remaining rows survives. Going from 10
// to 7 removes indexes 7 to 9.
void CRecordListView::SetRowCount(int count) {
    count = std::max(0, count);
    if (count > model_->Rows()) {
        model_->InsertRows(model_->Rows(), count - model_->Rows());
    } else if (count < model_->Rows()) {
        model_->RemoveRows(count, model_->Rows() - count);
    }
}

// The model never announces changed cells, so a changed record shows only after a repaint such as
// this one.
void CRecordListView::RedrawItems() { viewport()->update(); }

// ---- Selection ---------------------------------------------------------------------------------

std::vector<int> CRecordListView::GetSelectedRows() const {
    std::vector<int> rows;
    if (selectionModel() == nullptr) return rows;
    for (const QItemSelectionRange& range : selectionModel()->selection()) {
        for (int row = range.top(); row <= range.bottom(); ++row) rows.push_back(row + 1);
    }
    // Selection ranges come in no promised order and several can cover parts of one row. Rows 3,
    // 1, 3 become 1, 3.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

bool CRecordListView::HasSelection() const {
    return selectionModel() != nullptr && selectionModel()->hasSelection();
}

// Builds the whole list of rows to count it; HasSelection is the cheaper question when only yes or
// no matters.
int CRecordListView::GetSelectedCount() const { return static_cast<int>(GetSelectedRows().size()); }

bool CRecordListView::IsRowSelected(int n) const {
    return selectionModel() != nullptr && n >= 1 && n <= RowCount() &&
           selectionModel()->rowIntersectsSelection(n - 1, QModelIndex());
}

void CRecordListView::SetRowSelected(int n, bool on) {
    if (n < 1 || n > RowCount() || GetColumnCount() == 0) return;
    // One index in the first column is enough, because the Rows flag extends the change to the
    // whole row.
    selectionModel()->select(model_->index(n - 1, 0), (on ? QItemSelectionModel::Select
                                                         : QItemSelectionModel::Deselect) |
                                                          QItemSelectionModel::Rows);
}

void CRecordListView::ClearSelection() { selectionModel()->clearSelection(); }

void CRecordListView::SelectAll() {
    if (RowCount() == 0 || GetColumnCount() == 0) return;
    // One range covers the whole table, so the selection stays a single piece however many rows
    // there are.
    selectionModel()->select(QItemSelection(model_->index(0, 0),
                                            model_->index(RowCount() - 1, GetColumnCount() - 1)),
                             QItemSelectionModel::ClearAndSelect);
}

int CRecordListView::GetFirstSelectedRow() const {
    const std::vector<int> rows = GetSelectedRows();
    return rows.empty() ? 0 : rows.front();
}

void CRecordListView::EnsureRowVisible(int n) {
    if (n < 1 || n > RowCount() || GetColumnCount() == 0) return;
    // Scrolling needs a cell, not just a row. Taking the column at the left edge of the view
    // avoids jumping back to the first column; columnAt answers -1 where there is none, hence the
    // floor of 0.
    const int column = std::max(0, columnAt(0));
    scrollTo(model_->index(n - 1, column), QAbstractItemView::EnsureVisible);
}

CRecord* CRecordListView::GetFocusedRecord() const {
    const QModelIndex current = currentIndex();
    return current.isValid() ? RecordOfRow(current.row() + 1) : nullptr;
}

void CRecordListView::SetFocusedRecord(CRecord* record) {
    if (record == nullptr || records_ == nullptr || GetColumnCount() == 0) return;
    const uint32_t row = records_->IndexOf(record);
    // A position of 0 means the collection does not hold the record. One beyond the row count has
    // no row yet, as rows are counted apart from records.
    if (row == 0 || static_cast<int>(row) > RowCount()) return;
    const QModelIndex current = currentIndex();
    // The focus keeps its column, so only the row changes for the arrow keys.
    const int column = current.isValid() ? current.column() : 0;
    // Giving the focus must not scroll: the caller decides what is in view.
    const bool scrolls = hasAutoScroll();
    setAutoScroll(false);
    // NoUpdate moves the focus and leaves the selection alone. OnColumnClick relies on this, as it
    // restores the selection first and the focus second.
    selectionModel()->setCurrentIndex(model_->index(static_cast<int>(row) - 1, column),
                                      QItemSelectionModel::NoUpdate);
    setAutoScroll(scrolls);
}

std::vector<CRecord*> CRecordListView::GetSelectedRecords() const {
    std::vector<CRecord*> records;
    for (int row : GetSelectedRows()) {
        if (CRecord* record = RecordOfRow(row)) records.push_back(record);
    }
    return records;
}

// Walks the rows once and joins neighbours into ranges, so that Qt gets as few ranges as possible.
// An empty list of records just clears the selection. Clearing and selecting are separate changes,
// so the selection listener can be called twice and must cope with a selection that is empty for a
// moment.
void CRecordListView::SelectRecords(std::span<CRecord* const> records, bool scroll) {
    QItemSelection selection;
    int first = 0;
    if (!records.empty() && records_ != nullptr && GetColumnCount() > 0) {
        // A hash set keeps the test per row cheap, where searching the span for each row would
        // multiply rows by records.
        const std::unordered_set<const CRecord*> wanted(records.begin(), records.end());
        const int last = GetColumnCount() - 1;
        int runStart = -1;
        // Runs one step past the last row so that a run reaching the end is closed too. With five
        // rows and 2, 3 and 5 wanted, row 4 closes the run 2 to 3 as indexes 1 to 2, and the extra
        // step 6 closes row 5.
        for (int row = 1; row <= RowCount() + 1; ++row) {
            const bool in = row <= RowCount() && wanted.count(RecordOfRow(row)) != 0;
            if (in && runStart < 0) runStart = row;
            if (!in && runStart > 0) {
                selection.append(QItemSelectionRange(model_->index(runStart - 1, 0),
                                                     model_->index(row - 2, last)));
                if (first == 0) first = runStart;
                runStart = -1;
            }
        }
    }
    // Cleared first, then selected: telling both the rows that left and the rows that came in one
    // step compares the old ranges with the new, which is slow for many scattered rows.
    selectionModel()->clearSelection();
    if (!selection.isEmpty()) selectionModel()->select(selection, QItemSelectionModel::Select);
    if (scroll && first > 0) EnsureRowVisible(first);
}

void CRecordListView::selectionChanged(const QItemSelection& selected,
                                       const QItemSelection& deselected) {
    // The whole list is repainted instead of the region of the changed rows: that region is a
    // union of one rectangle per selected range, which grows quadratically with scattered rows.
    viewport()->update();
    // Runs inside Qt's change notification, for each change of the selection, whether made by the
    // user or by code.
    if (selectionListener_) selectionListener_();
}

void CRecordListView::paintEvent(QPaintEvent* event) {
    // The cells are painted first, as they fill their backgrounds and would cover the frame.
    QTableView::paintEvent(event);
    const QModelIndex current = currentIndex();
    if (!current.isValid() || !hasFocus() || GetColumnCount() == 0) return;
    const int last = GetColumnCount() - 1;
    const int left = columnViewportPosition(0);
    const int right = columnViewportPosition(last) + columnWidth(last);
    const QRect row(left, rowViewportPosition(current.row()), right - left,
                    rowHeight(current.row()));
    if (row.width() <= 1 || row.height() <= 1) return;
    QPainter painter(viewport());
    // The frame takes the text colour that belongs to the row's background, so it shows on the
    // highlight as well as on the base.
    QPen pen(palette().color(IsRowSelected(current.row() + 1) ? QPalette::HighlightedText
                                                               : QPalette::Text));
    pen.setStyle(Qt::DotLine);
    painter.setPen(pen);
    // drawRect with a thin pen reaches one pixel beyond the rectangle's width and height, so both
    // shrink by 1 to keep the frame inside the row.
    painter.drawRect(row.adjusted(0, 0, -1, -1));
}

// Qt repaints only the cell that gained or lost the focus; the frame spans the row.
void CRecordListView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    viewport()->update();
}

void CRecordListView::focusInEvent(QFocusEvent* event) {
    QTableView::focusInEvent(event);
    // The frame is drawn only while the list has the focus, so gaining it must repaint the row,
    // and losing it likewise.
    viewport()->update();
}

void CRecordListView::focusOutEvent(QFocusEvent* event) {
    QTableView::focusOutEvent(event);
    viewport()->update();
}

// ---- What the user does ------------------------------------------------------------------------

void CRecordListView::OnColumnClick(int column, bool shift) {
    const int n = column + 1;
    const ColumnDescriptor* clicked = GetColumn(n);
    if (clicked != nullptr) {
        if (shift) {
            // Shift changes the secondary field only; the sort direction stays as it is.
            if (records_ != nullptr) records_->SetSecondarySortField(clicked->fieldId);
            layout_.secondarySortColumn = static_cast<int16_t>(n);
        } else {
            if (records_ != nullptr) {
                // Compares fields, not column numbers: a click on another column showing the same
                // field also reverses the order. Direction 1 becomes 2 and anything else becomes
                // 1. A different field keeps the current direction.
                if (static_cast<uint16_t>(clicked->fieldId) == records_->PrimarySortField()) {
                    const uint16_t direction = records_->SortDirection() == 1 ? 2 : 1;
                    records_->SetSortDirection(direction);
                    // The layout keeps the direction the user now sees.
                    layout_.primaryDirection = static_cast<int16_t>(direction);
                } else {
                    records_->SetPrimarySortField(static_cast<uint16_t>(clicked->fieldId));
                }
            }
            layout_.primarySortColumn = static_cast<int16_t>(n);
        }
    }
    SyncHeader();
    if (records_ == nullptr) return;
    // Must be gathered before Sort. Afterwards the selected row numbers stand for other records:
    // if row 3 was selected and its record moves to row 1, the selection has to follow it there.
    const std::vector<CRecord*> selected = GetSelectedRecords();
    CRecord* focused = GetFocusedRecord();
    const int horizontal = horizontalScrollBar()->value();
    records_->Sort();
    if (!selected.empty()) {
        SelectRecords(selected, false);
        if (horizontal != 0) horizontalScrollBar()->setValue(horizontal);
    }
    SetFocusedRecord(focused);
    // Sorting changes no counts, so the model reports nothing to Qt and the rows must be repainted
    // explicitly.
    viewport()->repaint();
}

int CRecordListView::ColumnAtMenuPoint(int x) const {
    for (int n = 1; n <= GetColumnCount(); ++n) {
        const ColumnDescriptor& column = layout_.columns[n - 1];
        // A column at position 100 and 64 wide answers for x from 104 to 160. One of 7 pixels or
        // less cannot be hit. Positions come from the layout, so they must be refreshed first, as
        // OpenHeaderMenu does.
        if (column.position + 3 < x && x < column.position + column.width - 3) return n;
    }
    return 0;
}

namespace {

// Adds entries from `at` up to the end of the innermost pop-up into menu; answers where it ended.
size_t AddMenuEntries(QMenu& menu, std::span<const platform::MenuEntry> entries, size_t at,
                      const std::function<void(uint32_t)>& run) {
    // The position is handed through the recursion. For item, pop-up, item, end, item, the inner
    // call starts at index 2, meets the end at 3 and answers 4, where the outer loop goes on.
    // Entries without a closing end simply stop at the end of the span.
    while (at < entries.size()) {
        const platform::MenuEntry& entry = entries[at++];
        switch (entry.kind) {
            case platform::MenuEntryKind::kEnd:
                return at;
            case platform::MenuEntryKind::kSeparator:
                menu.addSeparator();
                break;
            case platform::MenuEntryKind::kItem: {
                const uint32_t id = entry.id;
                QAction* action = menu.addAction(QString::fromUtf8(entry.text));
                action->setData(static_cast<uint>(id));
                // The handler fires after this function has returned, so it holds its own copies
                // of run and id. Naming the menu as context ends the connection with it.
                QObject::connect(action, &QAction::triggered, &menu, [run, id] { run(id); });
                break;
            }
            case platform::MenuEntryKind::kPopup: {
                QMenu* sub = menu.addMenu(QString::fromUtf8(entry.text));
                at = AddMenuEntries(*sub, entries, at, run);
                break;
            }
        }
    }
    return at;
}

}  // namespace

std::span<const platform::MenuEntry> CRecordListView::ContextMenu() const {
    const uint32_t id = GetContextMenuId();
    if (id == 0) return {};
    const std::optional<platform::MenuTable> menu = platform::MenuTable::Find(id);
    return menu ? menu->Entries() : std::span<const platform::MenuEntry>{};
}

bool CRecordListView::OpenHeaderMenu(int x, const QPoint& globalPos) {
    std::span<const platform::MenuEntry> entries = ContextMenu();
    if (entries.empty()) return false;
    // Brings the positions up to date with dragged widths before the click is matched to a column.
    RefreshColumnGeometry();
    // Remembered because the command arrives later, when the click's position is gone. A click
    // that opens no menu still replaces the earlier column.
    menuColumn_ = ColumnAtMenuPoint(x);
    const ColumnDescriptor* column = GetColumn(menuColumn_);
    if (column == nullptr || column->IsFixed()) return false;
    auto* menu = new QMenu(this);
    // popup returns at once while the menu is still open, so the menu cannot live on the stack and
    // deletes itself when closed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The menu resource's first pop-up is what opens.
    size_t start = 0;
    // Starting at 1 steps into the pop-up, so its items stand directly in the menu rather than in
    // a submenu. Its end entry then stops the filling, and later entries are left out.
    if (entries.front().kind == platform::MenuEntryKind::kPopup) start = 1;
    AddMenuEntries(*menu, entries, start, [this](uint32_t id) { OnHeaderCommand(id); });
    menu->popup(globalPos);
    return true;
}

// The remove command and the field base share the value 32843, so the field test must be strictly
// greater. Command 32844 is field 1 and 32850 is field 7. SetColumn is virtual, so field codes
// reach the subclass that knows them.
void CRecordListView::OnHeaderCommand(uint32_t id) {
    if (id == kInsertColumnCommand) {
        SetColumn(menuColumn_, kInsertColumnCode);
    } else if (id == kRemoveColumnCommand) {
        SetColumn(menuColumn_, kRemoveColumnCode);
    } else if (id > kColumnFieldBase) {
        SetColumn(menuColumn_, static_cast<int>(id - kColumnFieldBase));
    }
}

void CRecordListView::OnDividerDoubleClick(int column) {
    const int n = column + 1;
    if (GetColumn(n) == nullptr) return;
    // A widest text of 84 pixels gives a column of 100; without any text the column shrinks to 16.
    const int width = GetColumnTextWidth(n) + 16;
    // The layout gets the width as well as the header, because the positions are recomputed from
    // the layout.
    layout_.columns[n - 1].width = static_cast<int16_t>(std::min(width, 32767));
    header_->resizeSection(column, width);
    layout_.RecomputePositions();
    header_->viewport()->update();
}

void CRecordListView::mouseDoubleClickEvent(QMouseEvent* event) {
    // The table selects the row first, as the click that began the double click did; then the
    // row opens as Enter opens it. One on no row (below the last) opens nothing.
    QTableView::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton && indexAt(event->position().toPoint()).isValid() &&
        owner_) {
        owner_(kOpenBroadcast);
    }
}

void CRecordListView::keyPressEvent(QKeyEvent* event) {
    // Enter is taken only when an owner is set; otherwise the table handles it like other keys.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && owner_) {
        owner_(kOpenBroadcast);
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}
