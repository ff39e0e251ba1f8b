// CAdvListbox: a list box whose rows each own one heap item (a selection mirror, a text of up to
// 255 bytes and a pointer of the caller's), with rows numbered from 1. CItemToTrackListbox keeps
// records in the alphabetical order of their names, as the member lists of the user group
// window and the record lists of the report settings show them.
//
//   CItemToTrackListbox available, chosen;
//   for (CRecord* user : users) available.AddRecordSorted(user);
//   const int row = available.GetFirstSelected();
//   AdvListItem* item = available.GetItem(row);
//   available.DeleteItem(row, false);          // the item leaves without being freed...
//   chosen.AddItem("", 0, item);               // ...and the other box takes it over
//
// What a row shows is its item's text, shortened with "..." to its width; the row's own string
// is empty or a caller's text and only the keyboard's type-ahead reads it. The box owns its
// items from AddItem or InsertItem until DeleteItem with free, DeleteAll, RemoveRecord or its
// destruction frees them. Row numbers outside 1..count are ignored: texts come back empty,
// pointers null. Several rows may be selected (extended selection). GUI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/qt/OwnerDrawList.h"

class CRecord;
class CObjectList;

struct AdvListItem {
    // Mirrors the row's selection when SetSelected, SelectAll or DeselectAll change it.
    int32_t selected = 0;
    // At most 255 bytes, cut at a character boundary.
    std::string text;
    // What the row stands for; never owned (for CItemToTrackListbox a CRecord).
    void* pointer = nullptr;

    AdvListItem() = default;
    // Virtual so that a caller's item kind is freed whole by the box that owns it.
    virtual ~AdvListItem() = default;
    AdvListItem(std::string_view name, void* object);
    void SetText(std::string_view name);
};

class CAdvListbox : public platform::COwnerDrawList {
public:
    explicit CAdvListbox(QWidget* parent = nullptr);
    // Frees every item still in the box.
    ~CAdvListbox() override;

    // Appends a row with string text whose item the box takes over. flag is not used.
    virtual void AddItem(std::string_view text, int flag, AdvListItem* item);
    // Inserts such a row before the 0-based index (appends past the end).
    virtual void InsertItem(int index, std::string_view text, int flag, AdvListItem* item);
    // The row's item text; empty, and false, for a missing row.
    virtual bool GetItemText(int row, std::string& text) const;
    virtual void SelectAll();
    virtual void DeselectAll();
    virtual int GetCount() const { return count(); }
    virtual bool IsSelected(int row) const;
    // Sets the row's selection and its item's mirror; -1 when the row has no item, else 0.
    virtual int SetSelected(int row, bool state);
    // Frees every item and deletes every row, from the last to the first.
    virtual void DeleteAll();
    virtual void* GetItemPointer(int row) const;
    // Deletes the row, freeing its item only when free is set.
    virtual void DeleteItem(int row, bool free);
    virtual bool HasSelection() const;
    // The first and last selected rows; 0 when none.
    virtual int GetFirstSelected() const;
    virtual int GetLastSelected() const;

    // The row's item; null for a missing row or a row without one.
    AdvListItem* GetItem(int row) const;

    int MeasureItem(int row) const override;
    void DrawItem(QPainter& painter, const QRect& rect, int row, bool selected) const override;

    // Makes "custom:CAdvListbox" and "custom:CItemToTrackListbox" controls of dialog templates
    // these boxes. The program does it once at start-up.
    static void RegisterControlClasses();

protected:
    bool ValidRow(int row) const { return row >= 1 && row <= count(); }
};

class CItemToTrackListbox : public CAdvListbox {
public:
    explicit CItemToTrackListbox(QWidget* parent = nullptr);

    // Inserts the record at the place of its name without regard to case, after the rows whose
    // names equal it, so equal names keep their arrival order. Throws kRecordMemoryFailure when
    // no item can be made.
    void AddRecordSorted(CRecord* record);
    // Appends every record of the collection in its order (nothing for null); a record without an item is skipped.
    void AddRecords(CObjectList* records);
    // Deletes the first row standing for record and frees its item.
    void RemoveRecord(CRecord* record);
    // The row that stands for record; 0 when none.
    int FindRecord(const CRecord* record) const;
};
