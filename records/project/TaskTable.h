// The to-do list: CTaskTable holds the items of the table 'task' (CTaskRecord, TaskRecord.h), the
// users' own tasks loaded from the project file and, in memory only, one mirror item for each
// defect assigned to the list's user. The project document keeps one such table, each web session
// another for its own user.
//
//   CTaskTable tasks(document);
//   tasks.SetStore(&store);
//   tasks.LoadAll(true);                       // the stored tasks
//   tasks.RebuildDefectItems();                // the mirrors of the logged-in user's defects
//   ...
//   tasks.AddDefectItem(defect);               // a defect was added
//   tasks.UpdateDefectItem(defect);            // a defect changed (reassigned, marked deleted)
//   tasks.RemoveDefectItem(defect);            // before the defect object goes away
//
// Columns, each a field id equal to its position, flags 0x81:
//
//   1 Status        "On Hold", "Open" or "Done"
//   2 Type          "Defect" (a mirror), "Reminder" or "Notification"
//   3 Priority      the priority's pick-list name, or "<not set>"
//   4 Summary       the to-do text; a mirror's "#<number> - <summary>"
//   5 Due By        the date needed; without one the version needed
//   6 Date Entered  the date entered
//   7 Assigned to   the display name of the task's person (a mirror's: the defect's assignee)
//
// Order: the primary column (2 to begin with); on a tie the secondary column when one is set,
// else the type (unless the primary column is the type); all reversed when descending. Statuses
// and types compare as numbers, priorities by their place in the pick list (a missing entry
// first), summaries and versions as the column shows them without ASCII case, dates as dates
// (unsigned: a date not set after every set one, except in column 5, where a task without a date
// needed sorts before one with it, and two without by their versions), people by display name
// without case (nobody first). Rows thus sort as they read; tasks alike in every key by record id
// (the order they were added).
//
// Mirror items. Their ids come from NextDefectItemId. The mirror operations work for one user:
// the one given, or else the user logged in to the project (IDBDoc::GetCurrentUserId); without
// either they do nothing (a rebuild still drops the old mirrors). A defect carrying the deleted
// mark never gets a mirror. A table keeps mirrors only while it owns its items: on a view of
// another table the mirror operations do nothing.
//
// A mirror points at its defect without owning it. Whoever is about to destroy a defect object
// first runs RemoveDefectItem for it on every task table (the project's and each web session's),
// so that no mirror is left pointing at a freed defect.
//
// A mirror is the one record the table builds and frees itself, and it frees one only after
// telling the document it is deleted (a 'task' record), whichever operation drops it: a rebuild
// at a log-in as much as a reassignment. The list windows that show it drop its row and leave its
// child list then, so no window keeps a pointer to a freed item.
//
// Only the GUI thread uses the to-do list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/RecordTable.h"
#include "core/services/IRecordWindows.h"
#include "records/project/TaskRecord.h"

class CDefectRecord;
class CUserRecord;

class CTaskTable : public CRecordTable {
public:
    static constexpr uint16_t kFieldCount = 7;

    // Table code 'task', primary column 2 (type), no secondary column, ascending, owning its
    // items.
    explicit CTaskTable(IDBDoc* owner);
    ~CTaskTable() override;

    int CompareItems(void* a, void* b) const override;
    // A task read from a stored body; null without a body.
    CRecord* CreateRecordFromBuffer(const uint8_t* body, size_t length) override;
    // A new task of this table's owner; throws kRecordMemoryFailure when none can be made.
    CRecord* CreateRecord() override;

    uint16_t GetFieldCount() const override;
    // Column n: its name, flags 0x81, field id n.
    void GetFieldDescriptor(uint16_t n, FieldDescriptor& descriptor) const override;
    int CompareByField(uint16_t fieldId, CRecord* a, CRecord* b) const override;

    // Opens windows in mode on the selected items of this table:
    //  - one own task: a to-do window on the user's own reminders (kind 2, not marked deleted,
    //    belonging to the logged-in user), in reverse table order, at the selected one; when
    //    the selected task is not among them, on that task alone;
    //  - one mirror item: a defect window on the defects of every mirror in the table (not
    //    marked deleted), in reverse table order, at the selected one's defect (at the first
    //    when that defect is marked deleted);
    //  - any other number: a to-do window on the selected own tasks of the logged-in user and a
    //    defect window on the defects of the selected mirrors, each leaving out what is marked
    //    deleted, in reverse selection order, at the first.
    // A to-do window opens with task kind 2; a window with nothing to show does not open.
    // Nothing without the record-window service, an owner, or a document behind the owner.
    void OpenRecordWindow(RecordWindowMode mode, std::vector<CRecord*> selection);

    // ---- Mirror items -------------------------------------------------------------------------

    // The id of the next mirror item: -1, then -2, -3 ... from one counter of the whole process,
    // never reset, so no id repeats while the program runs (several projects and web sessions
    // included). Held as a record id it is the same 32 bits, unsigned.
    static int32_t NextDefectItemId();

    // The mirror item of defect in this table, or null.
    CTaskRecord* FindDefectItem(const CDefectRecord* defect) const;

    // Drops every mirror item (each told as deleted first), then gives each defect of the project's 'dfct' table that is
    // assigned to the user and not marked deleted a new mirror, and sorts the table.
    void RebuildDefectItems(CUserRecord* user = nullptr);
    // A new mirror of defect, at its sorted place, when the defect is assigned to the user, is
    // not marked deleted and has no mirror here yet.
    void AddDefectItem(CDefectRecord* defect, CUserRecord* user = nullptr);
    // After defect changed: a defect marked deleted loses its mirror as RemoveDefectItem takes
    // it (no user needed); else, for the user, a defect no longer assigned to them loses its
    // mirror (the document hears of a deleted 'task' record) and one now assigned to them gains
    // one (as AddDefectItem).
    void UpdateDefectItem(CDefectRecord* defect, CUserRecord* user = nullptr);
    // Before defect is deleted or destroyed: its mirror, whoever the defect is assigned to now,
    // leaves the table; the document hears of a deleted 'task' record first (the item still
    // alive), then the item is destroyed. Needs no user.
    void RemoveDefectItem(CDefectRecord* defect);

private:
    // The user the mirror operations work for: user's id, else the logged-in user's; 0 none.
    uint32_t MirrorUserId(const CUserRecord* user) const;
    // Whether defect belongs in the list of userId.
    static bool IsMirrored(const CDefectRecord& defect, uint32_t userId);
    // A new mirror of defect with the next mirror id, at its sorted place.
    void InsertDefectItem(CDefectRecord* defect);
    // Tells the document, then takes item out of the table and destroys it.
    void DestroyDefectItem(CTaskRecord* item);
    // The same for the item at index.
    void DestroyDefectItemAt(uint32_t index);
};
