// CListView: a list of rows under column headings, each row carrying a value of its caller
// (usually the record it shows), as the list windows show their records.
//
//   platform::CListView list;
//   list.InsertColumn(0, "No.", 60);
//   list.InsertColumn(1, "Summary", 300);
//   int row = list.InsertItem(list.GetItemCount(), "17", reinterpret_cast<uintptr_t>(defect));
//   list.SetItemText(row, 1, "Crash on save");
//
// Rows and columns count from 0. Only what the list windows need to fill and read a list is
// here; sorting, column choice and their commands come with the list windows. GUI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <QTreeWidget>

namespace platform {

class CListView : public QTreeWidget {
public:
    explicit CListView(QWidget* parent = nullptr);

    // Inserts a column before column (at the end when column is past it); answers its index.
    int InsertColumn(int column, std::string_view heading, int width, bool alignRight = false);
    int GetColumnCount() const { return columnCount(); }

    // Inserts a row before row (at the end when row is past it) showing text in column 0;
    // answers its index.
    int InsertItem(int row, std::string_view text, uintptr_t data = 0);
    int GetItemCount() const { return topLevelItemCount(); }
    bool SetItemText(int row, int column, std::string_view text);
    std::string GetItemText(int row, int column) const;
    uintptr_t GetItemData(int row) const;
    bool DeleteItem(int row);
    void DeleteAllItems() { clear(); }

    // The selected rows in increasing order.
    std::vector<int> GetSelectedItems() const;
    void SelectItem(int row, bool selected = true);
};

}  // namespace platform
