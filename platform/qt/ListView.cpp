/*
 * Offers row and column indexes over a QTreeWidget whose top-level items serve as the rows. A
 * row's texts lie in its item's columns, and the caller's value sits under a user role on column
 * 0. Reads and changes with a bad index give false, zero, an empty string or no action, while
 * insert positions are clamped into range.
 */
#include "platform/qt/ListView.h"

#include <algorithm>

#include <QHeaderView>

#include "platform/qt/QtText.h"

namespace platform {

namespace {

constexpr int kDataRole = Qt::UserRole;

}  // namespace

CListView::CListView(QWidget* parent) : QTreeWidget(parent) {
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setColumnCount(0);
}

int CListView::InsertColumn(int column, std::string_view heading, int width, bool alignRight) {
    const int count = columnCount();
    column = std::clamp(column, 0, count);
    QTreeWidgetItem* header = headerItem();
    // Qt's header grows at the end: shift the headings after column one place on.
    setColumnCount(count + 1);
    // Runs from the right so that no heading is overwritten before it is copied: inserting at 1
    // among A, B, C moves C to 3, then B to 2, and frees 1.
    for (int c = count; c > column; --c) {
        header->setText(c, header->text(c - 1));
        header->setTextAlignment(c, Qt::Alignment(header->textAlignment(c - 1)));
        setColumnWidth(c, columnWidth(c - 1));
    }
    for (int row = 0; row < topLevelItemCount(); ++row) {
        QTreeWidgetItem* item = topLevelItem(row);
        // Only the text moves; the row's value stays on column 0, where GetItemData reads it, even
        // when a column is inserted at 0.
        for (int c = count; c > column; --c) item->setText(c, item->text(c - 1));
        item->setText(column, QString());
    }
    const Qt::Alignment alignment = (alignRight ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
    header->setText(column, ToQString(heading));
    header->setTextAlignment(column, alignment);
    setColumnWidth(column, width);
    return column;
}

int CListView::InsertItem(int row, std::string_view text, uintptr_t data) {
    row = std::clamp(row, 0, topLevelItemCount());
    auto* item = new QTreeWidgetItem;
    item->setText(0, ToQString(text));
    item->setData(0, kDataRole, QVariant::fromValue<qulonglong>(data));
    insertTopLevelItem(row, item);
    return row;
}

bool CListView::SetItemText(int row, int column, std::string_view text) {
    QTreeWidgetItem* item = topLevelItem(row);
    if (item == nullptr || column < 0 || column >= columnCount()) return false;
    item->setText(column, ToQString(text));
    return true;
}

std::string CListView::GetItemText(int row, int column) const {
    const QTreeWidgetItem* item = topLevelItem(row);
    if (item == nullptr || column < 0 || column >= columnCount()) return {};
    return FromQString(item->text(column));
}

uintptr_t CListView::GetItemData(int row) const {
    const QTreeWidgetItem* item = topLevelItem(row);
    // Zero is also what a row inserted without data gives, so it does not prove the row is
    // missing.
    return item != nullptr ? static_cast<uintptr_t>(item->data(0, kDataRole).toULongLong()) : 0;
}

bool CListView::DeleteItem(int row) {
    // Taking the item out passes its ownership here; a bad row gives null, which delete ignores.
    QTreeWidgetItem* item = takeTopLevelItem(row);
    delete item;
    return item != nullptr;
}

std::vector<int> CListView::GetSelectedItems() const {
    std::vector<int> rows;
    // Walking the rows gives increasing order whatever order they were selected in.
    for (int row = 0; row < topLevelItemCount(); ++row) {
        if (topLevelItem(row)->isSelected()) rows.push_back(row);
    }
    return rows;
}

void CListView::SelectItem(int row, bool selected) {
    if (QTreeWidgetItem* item = topLevelItem(row)) item->setSelected(selected);
}

}  // namespace platform
