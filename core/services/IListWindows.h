// The record list windows as the project document and the records see them.
//
// A project has at most one list window of each kind. The window framework builds, draws and owns
// them; the project document only points at the ones that are open, feeds them every change to
// the records they show, and closes them with the project. A list window enters itself in the
// child list of every record it shows as a row (CRecord::AddChild) and leaves it when it drops
// the row (CRecord::RemoveChild), so that a record's deletion reaches exactly the windows that
// show it.
//
// Delete commands of a list window post the inter-user message 1003 (record deleted) only for
// records they removed from the project file. The filter list tells the document of every
// selected filter it deletes, but removes from the file, and posts for, only the filters of
// kind 1. Bulk commands of the defect list store each changed defect through the defect table
// and post 1002 once per defect in a multi-user project.
//
// Everything here runs on the GUI thread.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

class CDBDoc;
class CRecord;
class CRecordTable;
struct UserListSettings;

// The kind of a list window, as stored in the preference that remembers which list windows were
// open when a project closed. Stored as a 32-bit value; values other than these are skipped
// when the block is read back.
enum class ListWindowKind : uint32_t {
    kDefects = 141,
    kUsers = 142,
    kUserGroups = 143,
    kTestConfigs = 144,
    kReports = 145,
    kWorkbook = 146,
    kFilters = 147,
    kCustomers = 261,
};

// True for the codes above.
constexpr bool IsListWindowKind(uint32_t value) {
    return (value >= 141 && value <= 147) || value == 261;
}

// Size limits of a list window's placement, in pixels; -1 for no limit.
struct ListWindowSizes {
    int32_t defaultWidth = 620;
    int32_t defaultHeight = 430;
    int32_t minWidth = 400;
    int32_t minHeight = 200;
    int32_t maxWidth = -1;
    int32_t maxHeight = -1;
};

// One open list window. Operations that only one kind has (marked below) do nothing on the
// others.
class IRecordListFrame {
public:
    virtual ~IRecordListFrame() = default;

    // Which list this is; the document asks it when it remembers the open windows, in place of
    // asking every child window whether it is a list window.
    virtual ListWindowKind GetListWindowKind() const = 0;

    // --- Creation, in the order the show commands call these ---

    // Binds the window to the project. The defect list takes 201 and 128 and the document's
    // user list settings; every other kind takes 0, 0 and null.
    virtual void Setup(CDBDoc& document, int32_t value1, int32_t value2,
                       const UserListSettings* settings) = 0;
    // Restores the placement stored under valueName (such as "DefectListPos"), or, without one,
    // applies the default size kept inside the main window. With leaveHidden the window stays
    // hidden. True when the window is to be shown: no placement was stored, or the stored one
    // was taken while the window was visible.
    virtual bool RestorePlacement(std::string_view valueName, bool leaveHidden,
                                  const ListWindowSizes& sizes) = 0;
    // Gives the window the table whose records it lists (not owned).
    virtual void SetTable(CRecordTable* table) = 0;
    // Shows the window (cascading it on its first show), activates it and gives it the focus.
    virtual void ShowFrame() = 0;
    // Shows an existing window, puts it on top without moving or sizing it and enables it.
    virtual void BringToFront() = 0;
    // Hides the window without destroying it (a user who may not see its records).
    virtual void Hide() = 0;
    virtual bool IsVisible() const = 0;
    // Stores the placement under the window's value name and destroys the window. The pointer
    // is dangling afterwards; the caller clears its own.
    virtual void Close() = 0;

    // --- Change notices ---

    // When the window's fill would list the record (its filter, the user's group, the deleted
    // mark): inserts it at its sorted place, adds its row at that index and enters the window in
    // the record's child list. Otherwise nothing.
    virtual void AddRecord(CRecord* record) = 0;
    // Redraws every row, re-sorting first when resort is true; the scroll position (with at
    // least 3 rows) and the selected records stay.
    virtual void Refresh(bool resort) = 0;
    // Defect list: tells the user that deleted defects will show, clears the deleted mark of
    // every defect of its table in memory and fills again, so they are listed like any other.
    virtual void RefillWithDeleted() = 0;
    // Defect list: tests a defect without the deleted mark again against the list's filter, the
    // user's limitation to own defects and the group's defect-security filter; one that fails
    // leaves the list (and the window leaves its child list), one that passes moves to or is
    // inserted at its sorted place. A defect with the deleted mark changes nothing. Scroll
    // position and selection stay.
    virtual void UpdateRecord(CRecord* record) = 0;
    // Defect list: the filter choice is rebuilt. A changed filter that is in use is applied
    // again and remembered as the list's filter; a removed filter that was in use leaves the list
    // unfiltered.
    virtual void OnFilterAdded(CRecord* filter) = 0;
    virtual void OnFilterChanged(CRecord* filter) = 0;
    virtual void OnFilterRemoved(CRecord* filter) = 0;
    // When the record is in the window's collection: leaves the record's child list, removes
    // it from the collection and deletes its row. Otherwise nothing. Called while the record is
    // still alive.
    virtual void OnRecordDeleted(CRecord* record) = 0;
    // Takes the logged-in user's settings (columns, fonts, filter) after a log-in.
    virtual void OnUserChanged() = 0;

    // --- Commands of the document ---

    // The records the window lists now, in list order (the defect search looks only at these
    // when the defect list is open).
    virtual std::vector<CRecord*> GetRecords() const = 0;
    // The records of the selected rows, in list order; empty without a selection.
    virtual std::vector<CRecord*> GetSelectedRecords() const = 0;
    // Selects exactly the rows whose records are in records (others are ignored), scrolls the
    // first into view when scroll is true, then updates the buttons and the title.
    virtual void SelectRecords(std::span<CRecord* const> records, bool scroll) = 0;
    virtual void RedrawList() = 0;
    // Defect list: deselects every row.
    virtual void ClearSelection() = 0;
    // Gives the View and Edit buttons the bold and normal button fonts, swapped when the
    // logged-in user holds the kind's edit right and a double click opens the edit window.
    virtual void UpdateFonts() = 0;

    // --- Workbook only ---

    // Adds a mirror item for a defect assigned to the logged-in user that has none yet.
    virtual void AddDefectTask(CRecord* defect) = 0;
    // Keeps, adds or deletes the defect's mirror item as the defect is still, newly or no
    // longer assigned to the logged-in user.
    virtual void UpdateDefectTask(CRecord* defect) = 0;
    virtual void RemoveDefectTask(CRecord* defect) = 0;
    // Re-sorts the workbook and redraws every row.
    virtual void ResortList() = 0;
};

// The window framework's side: making list windows and finding the open ones.
class IListWindows {
public:
    virtual ~IListWindows() = default;

    // A new, hidden list window of that kind, or null when it cannot be made. The framework
    // owns it; it lives until its Close or until the user closes it.
    virtual IRecordListFrame* CreateListFrame(ListWindowKind kind) = 0;
    // Every list window that exists, hidden ones included, from the bottom of the window stack
    // to the top.
    virtual std::vector<IRecordListFrame*> GetListFrames() const = 0;
};
