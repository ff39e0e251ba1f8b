/*
 * Compares, describes and opens the items of the to-do list, and makes and frees the mirror items
 * in it. Sorting enters through CompareItems, with CompareByField deciding a single column. The
 * mirror operations share one path: MirrorUserId settles the user, IsMirrored tests the defect,
 * FindDefectItem looks for an item already there, and InsertDefectItem or DestroyDefectItemAt
 * changes the table. The public mirror operations that change the table first check OwnsRecords.
 * Since a mirror keeps a plain pointer to its defect, RemoveDefectItem has to run while the defect
 * is still alive.
 */
#include "records/project/TaskTable.h"

#include <algorithm>
#include <memory>
#include <new>
#include <utility>

#include "core/containers/Compare.h"
#include "core/services/IDBDoc.h"
#include "core/services/Services.h"
#include "core/store/FileFormat.h"
#include "records/defects/DefectRecord.h"
#include "records/defects/ListItem.h"
#include "records/project/UserRecord.h"
#include "records/project/UserTable.h"

namespace {

constexpr uint32_t kTableCode = FourCharCode("task");
constexpr uint32_t kDefectTable = FourCharCode("dfct");
constexpr uint32_t kPriorityList = FourCharCode("prio");

// The ids double as 1-based positions in kColumnNames, so a change of order here must be made
// there too.
enum Column : uint16_t {
    kColumnStatus = 1,
    kColumnKind,
    kColumnPriority,
    kColumnSummary,
    kColumnDueBy,
    kColumnDateEntered,
    kColumnAssignedTo,
};

constexpr const char* kColumnNames[CTaskTable::kFieldCount] = {
    "Status", "Type", "Priority", "Summary", "Due By", "Date Entered", "Assigned to",
};

// Callers widen to 64 bits before subtracting, so the difference cannot overflow: statuses 1 and 3
// give -2, hence -1.
int Sign(int64_t value) {
    return (value > 0) - (value < 0);
}

// Compares instead of subtracting, because an unsigned difference wraps: 1 - 2 would be 4294967295
// and read as greater.
int CompareUnsigned(uint32_t a, uint32_t b) {
    return (a > b) - (a < b);
}

int CompareTexts(const std::string& a, const std::string& b) {
    return Sign(CompareStringsNoCase(a.c_str(), b.c_str()));
}

// The priority's pick-list entry, or null.
const CListItem* PriorityItem(IDBDoc* owner, const CTaskRecord& task) {
    if (owner == nullptr) return nullptr;
    // The cast also turns a record of another type into null, so callers have one case to test.
    return dynamic_cast<const CListItem*>(owner->FindRecord(kPriorityList, task.GetPriority()));
}

// 1-based position of record in records, 0 when it is not there.
int32_t PositionOf(const std::vector<CRecord*>& records, const CRecord* record) {
    const auto found = std::find(records.begin(), records.end(), record);
    // The third element is at offset 2 and gives 3, which leaves 0 free to mean absent.
    return found == records.end() ? 0 : static_cast<int32_t>(found - records.begin()) + 1;
}

}  // namespace

CTaskTable::CTaskTable(IDBDoc* owner) : CRecordTable(kTableCode, owner) {
    SetPrimarySortField(kColumnKind);
}

CTaskTable::~CTaskTable() = default;

// Both pointers must have been stored as CRecord pointers, since a cast from void neither checks
// nor adjusts them.
int CTaskTable::CompareItems(void* a, void* b) const {
    // Tasks alike in every key go by id: mirrors, with their ids below 0, after the stored tasks.
    return CompareInSortOrder(static_cast<CRecord*>(a), static_cast<CRecord*>(b), kColumnKind);
}

CRecord* CTaskTable::CreateRecordFromBuffer(const uint8_t* body, size_t length) {
    if (body == nullptr) return nullptr;
    return new CTaskRecord(Owner(), body, length);
}

CRecord* CTaskTable::CreateRecord() {
    try {
        return new CTaskRecord(Owner());
    } catch (const std::bad_alloc&) {
        // Only a failed allocation is translated; any other exception from the constructor passes
        // through unchanged.
        throw kRecordMemoryFailure;
    }
}

uint16_t CTaskTable::GetFieldCount() const {
    return kFieldCount;
}

void CTaskTable::GetFieldDescriptor(uint16_t n, FieldDescriptor& descriptor) const {
    if (n < 1 || n > kFieldCount) {
        CRecordTable::GetFieldDescriptor(n, descriptor);
        return;
    }
    // The position counts from 1 and the array from 0: n = 4 gives "Summary" with field id 4.
    descriptor.name = kColumnNames[n - 1];
    descriptor.flags = 0x81;
    descriptor.fieldId = n;
    descriptor.reserved = 0;
}

int CTaskTable::CompareByField(uint16_t fieldId, CRecord* a, CRecord* b) const {
    const auto* x = dynamic_cast<const CTaskRecord*>(a);
    const auto* y = dynamic_cast<const CTaskRecord*>(b);
    // A record that is no task sorts before every task (0 - 1 = -1), and two such records compare
    // equal.
    if (x == nullptr || y == nullptr) return (x != nullptr) - (y != nullptr);
    switch (fieldId) {
        case kColumnStatus: return Sign(int64_t{x->GetStatus()} - y->GetStatus());
        case kColumnKind: return Sign(int64_t{x->GetKind()} - y->GetKind());
        case kColumnPriority: {
            const CListItem* p = PriorityItem(Owner(), *x);
            const CListItem* q = PriorityItem(Owner(), *y);
            if (p == nullptr || q == nullptr) return (p != nullptr) - (q != nullptr);
            return Sign(int64_t{p->GetOrder()} - q->GetOrder());
        }
        case kColumnSummary: {
            std::string p;
            std::string q;
            x->GetToDoText(p);
            y->GetToDoText(q);
            return CompareTexts(p, q);
        }
        case kColumnDueBy: {
            // The unset mark is tested before the dates are compared, because as a plain number it
            // would put undated tasks last, as happens in the Date Entered column.
            const bool pSet = x->GetDateNeeded() != kDateNotSet;
            const bool qSet = y->GetDateNeeded() != kDateNotSet;
            if (pSet && qSet) return CompareUnsigned(x->GetDateNeeded(), y->GetDateNeeded());
            if (pSet != qSet) return pSet ? 1 : -1;
            std::string p;
            std::string q;
            x->GetVersionNeeded(p);
            y->GetVersionNeeded(q);
            return CompareTexts(p, q);
        }
        case kColumnDateEntered:
            return CompareUnsigned(x->GetDateEntered(), y->GetDateEntered());
        case kColumnAssignedTo: return CompareUsersByDisplayName(x->GetUserRecord(), y->GetUserRecord());
        default: return 0;
    }
}

// ---- Windows ------------------------------------------------------------------------------------

void CTaskTable::OpenRecordWindow(RecordWindowMode mode, std::vector<CRecord*> selection) {
    const uint32_t user = Owner() != nullptr ? Owner()->GetCurrentUserId() : 0;
    const auto isOwnTaskOfUser = [user](const CTaskRecord& task) {
        return task.GetUserId() == user && !task.IsDeleted();
    };
    std::vector<CRecord*> tasks;
    std::vector<CRecord*> defects;
    int32_t taskPosition = 1;
    int32_t defectPosition = 1;

    // A single selected item opens a whole list to page through, positioned at that item; any
    // other count opens just what was selected.
    if (selection.size() == 1) {
        auto* selected = dynamic_cast<CTaskRecord*>(selection.front());
        if (selected == nullptr) return;
        if (!selected->IsDefectItem()) {
            // Counting down to 1 ends at 0 without wrapping the unsigned index, and an empty table
            // skips the loop.
            for (uint32_t i = Count(); i >= 1; --i) {
                auto* task = dynamic_cast<CTaskRecord*>(RecordAt(i));
                if (task != nullptr && task->GetKind() == CTaskRecord::kReminder &&
                    isOwnTaskOfUser(*task)) {
                    tasks.push_back(task);
                }
            }
            // The list is in reverse table order, so with reminders A and B at 1 and 2, selecting
            // A gives position 2.
            taskPosition = PositionOf(tasks, selected);
            if (taskPosition == 0) {
                // A notification, another user's task or a deleted one is not in the list gathered
                // above, which is thrown away here.
                tasks.assign(1, selected);
                taskPosition = 1;
            }
        } else {
            for (uint32_t i = Count(); i >= 1; --i) {
                auto* task = dynamic_cast<CTaskRecord*>(RecordAt(i));
                if (task == nullptr || !task->IsDefectItem()) continue;
                if (!task->GetMirroredDefect()->IsDeleted()) {
                    defects.push_back(task->GetMirroredDefect());
                }
            }
            // A deleted defect was left out, so its position is 0 and is raised to 1.
            defectPosition = std::max(PositionOf(defects, selected->GetMirroredDefect()), 1);
        }
    } else {
        // Unlike the single selection, this takes own tasks of any kind, not just reminders. An
        // empty selection leaves both lists empty, and no window opens.
        for (auto item = selection.rbegin(); item != selection.rend(); ++item) {
            auto* task = dynamic_cast<CTaskRecord*>(*item);
            if (task == nullptr) continue;
            if (task->IsDefectItem()) {
                if (!task->GetMirroredDefect()->IsDeleted()) {
                    defects.push_back(task->GetMirroredDefect());
                }
            } else if (isOwnTaskOfUser(*task)) {
                tasks.push_back(task);
            }
        }
    }

    const auto open = [&](RecordWindowKind kind, std::vector<CRecord*> records, int32_t position,
                          int16_t taskKind) {
        ::OpenRecordWindow(Owner(), kind, mode, std::move(records), position, 1, taskKind);
    };
    if (!tasks.empty()) {
        open(RecordWindowKind::kTask, std::move(tasks), taskPosition, CTaskRecord::kReminder);
    }
    if (!defects.empty()) open(RecordWindowKind::kDefect, std::move(defects), defectPosition, 0);
}

// ---- Mirror items -------------------------------------------------------------------------------

int32_t CTaskTable::NextDefectItemId() {
    // Unsigned, so that running past the most negative value wraps instead of overflowing.
    static uint32_t last = 0;
    // The first call takes 0 to 4294967295, which the cast below returns as -1.
    last -= 1;
    return static_cast<int32_t>(last);
}

CTaskRecord* CTaskTable::FindDefectItem(const CDefectRecord* defect) const {
    // Own tasks have a null defect, so without this test a null argument would match the first of
    // them.
    if (defect == nullptr) return nullptr;
    for (uint32_t i = 1; i <= Count(); ++i) {
        auto* task = dynamic_cast<CTaskRecord*>(RecordAt(i));
        if (task != nullptr && task->GetMirroredDefect() == defect) return task;
    }
    return nullptr;
}

void CTaskTable::RebuildDefectItems(CUserRecord* user) {
    if (!OwnsRecords()) return;
    // Going from the end keeps the removal of an item from shifting those still to be visited.
    for (uint32_t i = Count(); i >= 1; --i) {
        auto* task = dynamic_cast<CTaskRecord*>(RecordAt(i));
        if (task != nullptr && task->IsDefectItem()) DestroyDefectItemAt(i);
    }
    // The old mirrors are gone by now, so a rebuild without a user leaves none behind.
    const uint32_t userId = MirrorUserId(user);
    if (userId == 0 || Owner() == nullptr) return;
    CRecordTable* defects = Owner()->GetTable(kDefectTable);
    if (defects != nullptr) {
        for (uint32_t i = 1; i <= defects->Count(); ++i) {
            auto* defect = dynamic_cast<CDefectRecord*>(defects->RecordAt(i));
            // No search for an existing mirror is needed, since all were dropped above.
            if (defect != nullptr && IsMirrored(*defect, userId)) InsertDefectItem(defect);
        }
    }
    Sort();
}

void CTaskTable::AddDefectItem(CDefectRecord* defect, CUserRecord* user) {
    if (defect == nullptr || !OwnsRecords()) return;
    // IsMirrored refuses user 0, and the table is scanned only for a defect that qualifies.
    if (!IsMirrored(*defect, MirrorUserId(user)) || FindDefectItem(defect) != nullptr) return;
    InsertDefectItem(defect);
}

void CTaskTable::UpdateDefectItem(CDefectRecord* defect, CUserRecord* user) {
    if (defect == nullptr || !OwnsRecords()) return;
    // Comes before the user is looked up, so that a deleted defect loses its mirror even when
    // nobody is logged in.
    if (defect->IsDeleted()) {
        RemoveDefectItem(defect);
        return;
    }
    const uint32_t userId = MirrorUserId(user);
    // Without this return, user 0 would make every defect look unassigned and its mirror would be
    // dropped.
    if (userId == 0) return;
    CTaskRecord* item = FindDefectItem(defect);
    const bool mirrored = IsMirrored(*defect, userId);
    // Acts only when the presence of the item and the assignment disagree; otherwise the table is
    // left as it is.
    if (item != nullptr && !mirrored) {
        DestroyDefectItem(item);
    } else if (item == nullptr && mirrored) {
        InsertDefectItem(defect);
    }
}

void CTaskTable::RemoveDefectItem(CDefectRecord* defect) {
    if (defect == nullptr || !OwnsRecords()) return;
    if (CTaskRecord* item = FindDefectItem(defect)) DestroyDefectItem(item);
}

uint32_t CTaskTable::MirrorUserId(const CUserRecord* user) const {
    // A given user's id is used as it is, even 0, without falling back to the logged-in user.
    if (user != nullptr) return user->Id();
    return Owner() != nullptr ? Owner()->GetCurrentUserId() : 0;
}

bool CTaskTable::IsMirrored(const CDefectRecord& defect, uint32_t userId) {
    // Without the test for 0, a missing user would match defects whose assignedTo is 0.
    return userId != 0 && !defect.IsDeleted() && defect.GetWorkflow().assignedTo == userId;
}

// Does not look for an existing mirror; callers must have ruled one out. The defect and id are set
// before InsertSorted because the sort order reads them. The unique_ptr frees the item if
// inserting throws, and gives it up only once the table holds it.
void CTaskTable::InsertDefectItem(CDefectRecord* defect) {
    auto item = std::make_unique<CTaskRecord>(Owner());
    item->SetMirroredDefect(defect);
    item->SetId(static_cast<uint32_t>(NextDefectItemId()));
    InsertSorted(item.get());
    item.release();
}

void CTaskTable::DestroyDefectItem(CTaskRecord* item) {
    // Index 0 means the item is not in this table, and then nothing is told or freed.
    if (const uint32_t index = IndexOf(item)) DestroyDefectItemAt(index);
}

// The index must hold a mirror item, as the cast is unchecked.
void CTaskTable::DestroyDefectItemAt(uint32_t index) {
    auto* item = static_cast<CTaskRecord*>(RecordAt(index));
    // Told while it is alive and still here: every list window showing it drops its row and
    // leaves its child list, so none holds it once it is freed.
    if (Owner() != nullptr) Owner()->NotifyRecordDeleted(kTableCode, item);
    // The notice may have changed the table: take out what is at index only when it is still
    // the item.
    if (RecordAt(index) == item) {
        RemoveAt(1, index);
    } else {
        // If the notice removed an earlier row, an item told at index 5 is now at 4, and removing
        // by index would take out its neighbour.
        RemoveValue(item);
    }
    // Freed last, once the table has let go of the pointer.
    delete item;
}
