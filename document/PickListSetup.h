// CPickListSetup: the work behind a pick list's Set Up dialog. Each operation is stored at once
// and complete before the next; the dialog only asks for names and shows the list.
//
//   CPickListSetup setup(document, request);   // request as ConfigureListItems made it
//   setup.AddItem(" High ");                   // stored as "High", last in the list
//   setup.RenameItem(1, "Urgent");
//   setup.MoveItem(2, -1);                     // the second item first
//   setup.DeleteItem(3);                       // asks, re-assigns the defects that use it
//
// Items are addressed by their place in the list (1-based), which is the list's order.
//
// Names. A name is trimmed of spaces on both sides (on Add and on Edit); one empty after that
// changes nothing. Two items never share a name without regard to ASCII case: a clash shows
// "An item with that name already exists, please enter a unique name." and changes nothing.
// Renaming an item to its own name in other letter case changes nothing.
//
// Deleting an item defects use. The defects that name it (their field, or for the reproducible
// list any reported-by entry and the defect's own summary field), deleted-marked ones included,
// take the replacement (the Re-Assign Name dialog's choice, or none for a list without
// re-assignment) and are rewritten inside one exclusive access of the file, so no station reads
// a half-done change. The item goes only when every defect was stored: the first failure stops
// the rewrite, keeps the item, and shows "Error #%d occured while updating the item in the
// database. The item was not updated." with the status. Each rewritten defect is told to the
// windows (NotifyDefectChanged) and, multi-user, posted once as changed (1002).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/services/IRecordWindows.h"
#include "core/store/DBStatus.h"

class CDBDoc;
class CDefectRecord;
class CListItem;
class CListItemTable;

class CPickListSetup {
public:
    CPickListSetup(CDBDoc& document, const ListSetupRequest& request);

    const ListSetupRequest& Request() const { return request_; }
    // The list; null when the document has no pick list of the request's code.
    CListItemTable* List() const { return list_; }
    uint32_t Count() const;
    // The name of the item at place (empty outside 1..Count).
    std::string NameAt(uint32_t place) const;

    // The Set Up dialog's caption ("Set Up Defect Type") and explanation.
    std::string Caption() const;
    std::string Explanation() const;
    // The Add/Edit dialog's caption and prompt.
    std::string AddCaption() const;
    std::string EditCaption() const;
    static std::string NamePrompt();

    // Stores a new item of that name with order Count + 1; true when stored.
    bool AddItem(std::string_view name);
    // Gives the item at place a new name and stores it; true when stored.
    bool RenameItem(uint32_t place, std::string_view name);
    // The whole delete (see the top of this file): true when the item went.
    bool DeleteItem(uint32_t place);
    // Moves the item at place one up (direction -1) or down (+1); then every item takes its
    // place as its order and is stored. False when it cannot move.
    bool MoveItem(uint32_t place, int direction);

    // The defects that name item id, in table order, deleted-marked ones included.
    std::vector<CDefectRecord*> DefectsUsing(uint32_t itemId) const;

private:
    CListItem* ItemAt(uint32_t place) const;
    // Whether another item than except has the name, without regard to case.
    bool NameTaken(std::string_view name, const CListItem* except) const;
    // Rewrites the defects from itemId to replacement in one exclusive access; the status of the
    // first failure, or 0.
    DBStatus ReplaceInDefects(const std::vector<CDefectRecord*>& defects, uint32_t itemId,
                              uint32_t replacement);

    CDBDoc& document_;
    ListSetupRequest request_;
    CListItemTable* list_;
};
