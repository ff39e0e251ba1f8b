// CCheckableItemList: a list whose items a click ticks and unticks, each carrying a 32-bit value
// (mostly a record id). Items count from 1.
//
//   list.AddItem("Windows 11", false, 12);
//   list.CheckRecords({12, 40});             // ticks exactly the items holding those values
//   std::vector<uint32_t> ids;
//   list.GetCheckedValues(ids);              // in list order
//
// A click on an item toggles its tick and nothing else: the list's selection stays as it was.
// GUI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/qt/OwnerDrawList.h"

class CRecordTable;

class CCheckableItemList : public platform::COwnerDrawList {
public:
    explicit CCheckableItemList(QWidget* parent = nullptr);

    void AddItem(std::string_view text, bool checked, uint32_t value);
    // The item's text into text; false, and an empty text, when there is no such item.
    bool GetItemText(int index, std::string& text) const;
    uint32_t GetItemValue(int index) const;
    void CheckAll();
    void UncheckAll();
    // False for a missing item.
    bool IsChecked(int index) const;
    void SetChecked(int index, bool checked);
    void RemoveAll();
    // Appends the records of collection, in its order, skipping those marked deleted: each its
    // name with its id as value, ticked as checked says; first, with withNotSet, notSetText (or
    // "<<not set>>" for null) with value 0. Items already listed stay. The collection is
    // remembered (SourceRecords); a null one adds nothing.
    void FillFromRecords(CRecordTable* collection, bool checked, bool withNotSet,
                         const char* notSetText = nullptr);
    CRecordTable* SourceRecords() const { return sourceRecords_; }
    // Ticks every item whose value is among ids and unticks the others; CheckAllExcept the
    // reverse.
    void CheckRecords(const std::vector<uint32_t>& ids);
    void CheckAllExcept(const std::vector<uint32_t>& ids);
    void GetCheckedValues(std::vector<uint32_t>& values) const;
    void GetUncheckedValues(std::vector<uint32_t>& values) const;

    int MeasureItem(int row) const override;
    void DrawItem(QPainter& painter, const QRect& rect, int row, bool selected) const override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void SetAll(bool checked);

    CRecordTable* sourceRecords_ = nullptr;
};
