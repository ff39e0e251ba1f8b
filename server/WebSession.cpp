/*
 * Holds one web user's working state over the open project: the rights, the eight lists, the to-do
 * items that mirror assigned defects, and the one record open for editing. GetList builds a list
 * on first use through RebuildList, which gathers the records the membership tests let in and
 * sorts them by the user's settings. From then on the change notices patch the lists already built
 * and leave unbuilt ones alone. The lists only point at records: stored ones belong to the
 * document's tables and mirrors to mirrorItems_, so a deleted record has to be announced before
 * its object goes. SetOpenRecord locks and rereads a stored record, and ReleaseOpenRecord gives
 * the lock back.
 */
#include "server/WebSession.h"

#include <algorithm>
#include <utility>

#include "core/RecordTable.h"
#include "core/store/FileFormat.h"
#include "core/store/RecordStore.h"
#include "core/store/Stations.h"
#include "document/DBDoc.h"
#include "platform/Utf8.h"
#include "records/defects/DefectRecord.h"
#include "records/defects/DefectTable.h"
#include "records/project/AccessControl.h"
#include "records/project/FilterRecord.h"
#include "records/project/FilterTable.h"
#include "records/project/SystemRecord.h"
#include "records/project/TaskRecord.h"
#include "records/project/TaskTable.h"
#include "records/project/UserGroupRecord.h"
#include "records/project/UserGroupTable.h"
#include "records/project/UserRecord.h"
#include "records/project/UserTable.h"
#include "reports/model/ReportTable.h"

namespace {

constexpr uint32_t kDefectCode = FourCharCode("dfct");
constexpr uint32_t kCustomerCode = FourCharCode("cust");
constexpr uint32_t kUserCode = FourCharCode("user");
constexpr uint32_t kGroupCode = FourCharCode("ugrp");
constexpr uint32_t kConfigCode = FourCharCode("scfg");
constexpr uint32_t kFilterCode = FourCharCode("dflt");
constexpr uint32_t kReportCode = FourCharCode("rprt");
constexpr uint32_t kTaskCode = FourCharCode("task");

// The eight lists, in the order of the session's list slots and first-row values.
constexpr std::array<uint32_t, 8> kListCodes = {kDefectCode, kCustomerCode, kUserCode,
                                                kGroupCode,  kConfigCode,   kFilterCode,
                                                kReportCode, kTaskCode};

// The slot indexes both lists_ and listStarts_; 'task', for example, has slot 7. A code outside
// the eight gives -1, which must be tested before the cast to size_t. The calls with a constant
// code skip that test and rely on the code staying in kListCodes.
int SlotOf(uint32_t tableCode) {
    for (size_t i = 0; i < kListCodes.size(); ++i) {
        if (kListCodes[i] == tableCode) return static_cast<int>(i);
    }
    return -1;
}

// Customers are user records: the file knows them under 'user' only.
uint32_t StoreCode(uint32_t tableCode) {
    // Locks, rereads and table lookups go through this mapping, so a record opened from the
    // customer list is locked under 'user' with its own id.
    return tableCode == kCustomerCode ? kUserCode : tableCode;
}

// Whether any of the rights is held.
template <size_t N>
bool AnyRight(const CWebSession& session, const int (&rights)[N]) {
    // A 0 among the rights would let everybody through, since HasRight(0) is true.
    for (int right : rights) {
        if (session.HasRight(right)) return true;
    }
    return false;
}

// Public, or private and owned by userId; shared records are never listed.
bool SharedWith(CSharedRecord& record, uint32_t userId) {
    const int16_t sharing = record.GetSharing();
    if (sharing == CSharedRecord::kSharingPublic) return true;
    return sharing == CSharedRecord::kSharingPrivate && record.GetOwnerId() == userId;
}

}  // namespace

// ---- Life ----------------------------------------------------------------------------------------

CWebSession::CWebSession(CDBDoc& document, uint32_t userId, uint16_t counter, uint8_t number)
    : document_(document), userId_(userId), counter_(counter), number_(number) {
    lastActivity_ = document_.Clock().Ticks();
    if (CUserRecord* user = GetUser()) {
        // The filter the user last chose is taken up only while the filter table still holds it
        // undeleted. A stale id stays in the user record here; SetFilter is what writes to it.
        const uint32_t filterId = user->GetDefectFilterId();
        CRecordTable* filters = document_.GetTable(kFilterCode);
        CRecord* filter = filters != nullptr ? filters->FindById(filterId) : nullptr;
        if (filter != nullptr && !filter->IsDeleted()) filterId_ = filterId;
    }
    LoadRights();
    // A user registered already (at this station's desktop, say) answers 1020 and stays as
    // registered; this session then must not end that registration.
    if (CRecordStore* store = document_.GetRecordStore()) {
        // Any status but dbNoError, not just 1020, leaves registered_ false, and the destructor
        // then skips UnregisterUser.
        registered_ = store->RegisterSessionUser(userId_) == dbNoError;
    }
}

// The order matters. The open record goes first, while the mirrors still exist, because it may be
// one of them; the lists go before the mirror items they point at; the registration ends last,
// after the record lock has been given back under it.
CWebSession::~CWebSession() {
    ReleaseOpenRecord(true);
    for (auto& list : lists_) list.reset();
    mirrorItems_.clear();
    if (registered_) {
        if (CRecordStore* store = document_.GetRecordStore()) store->UnregisterUser(userId_);
    }
}

void CWebSession::Touch() { lastActivity_ = document_.Clock().Ticks(); }

// Looked up by id on each call instead of being kept as a pointer, so a user deleted during the
// session gives null, not a dangling record. Callers must expect null at any time.
CUserRecord* CWebSession::GetUser() const {
    CRecordTable* users = document_.GetTable(kUserCode);
    auto* user = users != nullptr ? dynamic_cast<CUserRecord*>(users->FindById(userId_)) : nullptr;
    return user != nullptr && !user->IsDeleted() ? user : nullptr;
}

// SetFilter and the column and sort setters do not call this, so their changes reach the file only
// when a caller saves afterwards. False means the user is gone or the table refused the update.
bool CWebSession::SaveUserRecord() {
    CUserRecord* user = GetUser();
    CRecordTable* users = document_.GetTable(kUserCode);
    if (user == nullptr || users == nullptr) return false;
    return users->UpdateRecord(user) == dbNoError;
}

// ---- Rights --------------------------------------------------------------------------------------

bool CWebSession::HasRight(int right) const {
    // Right 0 stands for "no right needed". Rights count from 1 and the array from 0, so right 42
    // is read from rights_[41]; a number outside 1 to kRightCount is refused before it can index
    // the array.
    if (right == 0) return true;
    if (right < 1 || right > kRightCount) return false;
    return rights_[static_cast<size_t>(right - 1)] != 0;
}

// Without the user record nothing says what the user may do: the rights stay as they are (none
// for a session made for a user who is not there).
void CWebSession::LoadRights() {
    CUserRecord* user = GetUser();
    if (user == nullptr) return;
    rights_ = RightsOfPerson(*user);
}

// One of the four rights is enough: a user who may only add defects still opens the list. The
// methods below follow the same rule for their own kinds.
bool CWebSession::CanOpenDefectList() const {
    static constexpr int kRights[] = {kRightViewDefects, kRightAddDefects, kRightEditDefects,
                                      kRightDeleteDefects};
    return AnyRight(*this, kRights);
}

bool CWebSession::CanOpenCustomerList() const {
    static constexpr int kRights[] = {kRightViewCustomers, kRightAddCustomers,
                                      kRightEditCustomers, kRightDeleteCustomers};
    return AnyRight(*this, kRights);
}

bool CWebSession::CanOpenUserList() const {
    static constexpr int kRights[] = {kRightViewUsers, kRightAddUsers, kRightEditUsers,
                                      kRightDeleteUsers};
    return AnyRight(*this, kRights);
}

bool CWebSession::CanOpenGroupList() const {
    static constexpr int kRights[] = {kRightViewUserGroups, kRightAddUserGroups,
                                      kRightEditUserGroups, kRightDeleteUserGroups};
    return AnyRight(*this, kRights);
}

bool CWebSession::CanOpenTestConfigList() const {
    static constexpr int kRights[] = {kRightViewTestConfigs, kRightAddTestConfigs,
                                      kRightEditTestConfigs, kRightDeleteTestConfigs};
    return AnyRight(*this, kRights);
}

bool CWebSession::CanOpenFilterList() const {
    static constexpr int kRights[] = {kRightViewFilters, kRightAddFilters, kRightEditFilters,
                                      kRightDeleteFilters};
    return AnyRight(*this, kRights);
}

// Running counts as a fifth right here, so a user who may run reports but not view them still
// opens the list.
bool CWebSession::CanOpenReportList() const {
    static constexpr int kRights[] = {kRightViewReports, kRightAddReports, kRightEditReports,
                                      kRightDeleteReports, kRightRunReports};
    return AnyRight(*this, kRights);
}

// Defect rights do not count, although the list also mirrors defects: a user without a task right
// is refused even with defects assigned.
bool CWebSession::CanOpenToDoList() const {
    static constexpr int kRights[] = {kRightViewTasks, kRightAddTasks, kRightEditTasks,
                                      kRightDeleteTasks};
    return AnyRight(*this, kRights);
}

// Covers the same eight codes as kListCodes. A list added there without a case here would be
// refused to everybody.
bool CWebSession::CanOpenList(uint32_t tableCode) const {
    switch (tableCode) {
        case kDefectCode: return CanOpenDefectList();
        case kCustomerCode: return CanOpenCustomerList();
        case kUserCode: return CanOpenUserList();
        case kGroupCode: return CanOpenGroupList();
        case kConfigCode: return CanOpenTestConfigList();
        case kFilterCode: return CanOpenFilterList();
        case kReportCode: return CanOpenReportList();
        case kTaskCode: return CanOpenToDoList();
        default: return false;
    }
}

// ---- Lists ---------------------------------------------------------------------------------------

CRecordTable* CWebSession::GetList(uint32_t tableCode) {
    // The first call builds the list and later ones return the same table object, since
    // RebuildList refills it in place. The pointer therefore outlives a rebuild, but row numbers
    // do not. An unknown code gives null.
    const int slot = SlotOf(tableCode);
    if (slot < 0) return nullptr;
    if (!lists_[static_cast<size_t>(slot)]) RebuildList(tableCode);
    return lists_[static_cast<size_t>(slot)].get();
}

// Works in three steps: makes the table on the first call only, empties it, then fills and sorts
// it. Calling this for a list nobody has asked for creates it, so the notice handlers check that a
// list exists before they rebuild it.
void CWebSession::RebuildList(uint32_t tableCode) {
    const int slot = SlotOf(tableCode);
    if (slot < 0) return;
    std::unique_ptr<CRecordTable>& list = lists_[static_cast<size_t>(slot)];
    if (!list) {
        IDBDoc* owner = &document_;
        switch (tableCode) {
            case kDefectCode: {
                auto defects = std::make_unique<CDefectTable>(owner);
                defects->SetClock(&document_.Clock());
                list = std::move(defects);
                break;
            }
            case kCustomerCode:
            case kUserCode: list = std::make_unique<CUserTable>(owner); break;
            case kGroupCode: list = std::make_unique<CUserGroupTable>(owner); break;
            case kConfigCode: list = std::make_unique<CSystemTable>(owner); break;
            case kFilterCode: list = std::make_unique<CFilterTable>(owner); break;
            case kTaskCode: list = std::make_unique<CTaskTable>(owner); break;
            case kReportCode:
                // Definitions sort by their own fields only where the project holds them as
                // definitions; records the program cannot read stay as they are.
                if (dynamic_cast<CReportTable*>(document_.GetTable(kReportCode)) != nullptr) {
                    list = std::make_unique<CReportTable>(owner);
                } else {
                    list = std::make_unique<CRecordTable>(tableCode, owner);
                }
                break;
            default: list = std::make_unique<CRecordTable>(tableCode, owner); break;
        }
        // The records belong to the document's tables or to mirrorItems_. A view that owned them
        // would destroy them a second time, or while others still use them.
        list->SetOwnsRecords(false);
        list->SetStore(document_.GetRecordStore());
    }
    CRecordTable& view = *list;
    // The count comes first and the 1-based start row second: with 12 rows this removes 12 from
    // row 1 on, which empties the view.
    view.RemoveAt(view.Count(), 1);
    // Only now that no row points at them may the mirrors be freed. They must also be gone before
    // the refill, because AddMirror skips a defect that still has one and the new list would lack
    // it.
    if (tableCode == kTaskCode) DestroyAllMirrors();

    switch (tableCode) {
        case kDefectCode: BuildDefectList(view); break;
        case kTaskCode: BuildToDoList(view); break;
        default: {
            // The user and customer lists both read the 'user' table; BelongsInList then splits
            // them.
            CRecordTable* source = document_.GetTable(StoreCode(tableCode));
            if (source == nullptr) break;
            view.Reserve(source->Count());
            for (uint32_t i = 1; i <= source->Count(); ++i) {
                CRecord* record = source->RecordAt(i);
                if (BelongsInList(tableCode, record)) view.InsertAt(1, CRecordTable::kEndIndex, &record);
            }
            break;
        }
    }
    // The rows were appended in table order, so one sort at the end puts them right. Later single
    // insertions search by this order and depend on it.
    SortList(tableCode, view);
}

void CWebSession::BuildDefectList(CRecordTable& list) {
    // Prepared once for the whole pass, so the user, the filter and its dates are not looked up
    // again for each defect. An unknown user leaves the list empty without a walk through the
    // table.
    const DefectTests tests = PrepareDefectTests(true);
    if (!tests.visibility.UserKnown()) return;
    CDefectTable& defects = document_.Defects();
    list.Reserve(defects.Count());
    defects.VisitAll([&](CDefectRecord& defect) {
        if (!Passes(tests, defect)) return;
        CRecord* record = &defect;
        list.InsertAt(1, CRecordTable::kEndIndex, &record);
    });
}

// Joins two sources: the stored tasks the user may see, and one mirror for each defect that is
// assigned to the user and visible.
void CWebSession::BuildToDoList(CRecordTable& list) {
    if (CRecordTable* tasks = document_.GetTable(kTaskCode)) {
        for (uint32_t i = 1; i <= tasks->Count(); ++i) {
            CRecord* task = tasks->RecordAt(i);
            if (BelongsInList(kTaskCode, task)) list.InsertAt(1, CRecordTable::kEndIndex, &task);
        }
    }
    // False leaves out the session's filter: an assigned defect stays on the to-do list even while
    // the chosen filter hides it from the defect list.
    const DefectTests tests = PrepareDefectTests(false);
    document_.Defects().VisitAll([&](CDefectRecord& defect) {
        // The cheap assignment test runs first and spares other people's defects the visibility
        // test. The mirror is appended unsorted because RebuildList sorts afterwards.
        if (IsAssignedToUser(defect) && Passes(tests, defect)) AddMirror(&defect, false);
    });
}

// The user's sort column ids stand while the user's column list shows them; otherwise the list
// sorts by its first field (to-do items by their type).
void CWebSession::SortList(uint32_t tableCode, CRecordTable& list) {
    const int16_t fallback = tableCode == kTaskCode ? 2 : 1;
    int16_t primary = fallback;
    int16_t secondary = CRecordTable::kNoSortField;
    uint16_t direction = CRecordTable::kSortAscending;
    if (CUserRecord* user = GetUser()) {
        const std::vector<uint16_t> shown = GetColumnList(tableCode);
        // With columns 3, 7 and 5 shown, a stored sort column 7 stands, while 9 gives way to the
        // fallback, or to no second field when it is the secondary. The test for id > 0 comes
        // before the cast, which would turn -1 into 65535.
        auto listed = [&](int16_t id) {
            return id > 0 && std::find(shown.begin(), shown.end(), static_cast<uint16_t>(id)) !=
                                 shown.end();
        };
        const int16_t sortColumn = user->GetSortColumn(tableCode);
        if (listed(sortColumn)) primary = sortColumn;
        const int16_t secondColumn = user->GetSecondarySortColumn(tableCode);
        if (listed(secondColumn)) secondary = secondColumn;
        // Any other stored value, 0 included, sorts ascending.
        if (user->GetSortDirection(tableCode) == CRecordTable::kSortDescending) {
            direction = CRecordTable::kSortDescending;
        }
    }
    list.SetPrimarySortField(static_cast<uint16_t>(primary));
    list.SetSecondarySortField(secondary);
    list.SetSortDirection(direction);
    list.Sort();
}

// The membership rule for a single record, shared by the full build and the change notices so that
// both agree. BuildDefectList calls Passes directly instead, so a change to the defect case has to
// be made there too.
bool CWebSession::BelongsInList(uint32_t tableCode, CRecord* record) {
    if (record == nullptr || record->IsDeleted()) return false;
    switch (tableCode) {
        case kDefectCode: {
            auto* defect = dynamic_cast<CDefectRecord*>(record);
            return defect != nullptr && PassesDefectTests(*defect);
        }
        case kCustomerCode:
        case kUserCode: {
            auto* person = dynamic_cast<CUserRecord*>(record);
            // True for a customer under 'cust' and for anyone else under 'user', so a person is in
            // exactly one of the two lists.
            return person != nullptr && person->IsCustomer() == (tableCode == kCustomerCode);
        }
        case kFilterCode: {
            auto* filter = dynamic_cast<CSharedRecord*>(record);
            return filter != nullptr && SharedWith(*filter, userId_);
        }
        case kReportCode: {
            // Listed as filters are: public ones, and the user's own private ones.
            auto* report = dynamic_cast<CSharedRecord*>(record);
            return report != nullptr && SharedWith(*report, userId_);
        }
        case kTaskCode: {
            auto* task = dynamic_cast<CTaskRecord*>(record);
            // Mirror rows are made from the defects by AddMirror; a table task that is itself a
            // defect item is left out.
            if (task == nullptr || task->IsDefectItem()) return false;
            // A task for its own user only is shown to that user; one with any other audience is
            // listed for everybody.
            return task->GetAudience() != CTaskRecord::kOwnUserOnly ||
                   task->GetUserId() == userId_;
        }
        default: return true;
    }
}

// The result is meant for one pass, not for keeping: it holds a bare pointer to the filter record,
// and the filter's dates are resolved against the clock as it stands now.
CWebSession::DefectTests CWebSession::PrepareDefectTests(bool withSessionFilter) {
    CUserRecord* user = GetUser();
    DefectTests tests{DefectVisibility(user, document_.Clock())};
    if (user != nullptr && withSessionFilter) {
        tests.filter = GetFilter();
        if (tests.filter != nullptr) tests.filter->ResolveDateRestrictions(document_.Clock());
    }
    return tests;
}

// Without the user record nothing tells what the user may see, so nothing is shown.
bool CWebSession::Passes(const DefectTests& tests, const CDefectRecord& defect) const {
    // Visibility is the outer limit. The session's filter can only narrow what passes it, and no
    // filter means no further limit.
    if (!tests.visibility.Passes(defect)) return false;
    return tests.filter == nullptr || tests.filter->DefectPassesFilter(defect, userId_);
}

bool CWebSession::PassesDefectTests(CDefectRecord& defect) {
    return Passes(PrepareDefectTests(true), defect);
}

// Leaves out the session's filter: the question is whether the user may see the defect at all, not
// whether the present list shows it.
bool CWebSession::VisibleToUser(CDefectRecord& defect) {
    return Passes(PrepareDefectTests(false), defect);
}

void CWebSession::KeepVisibleToUser(std::vector<CDefectRecord*>& defects) {
    DefectVisibility(GetUser(), document_.Clock()).KeepVisible(defects);
}

// A binary search with the list's own order; an equal record stays behind the new one.
void CWebSession::InsertInOrder(CRecordTable& list, CRecord* record) {
    if (list.TableCode() != kDefectCode) {
        list.InsertSorted(record);
        return;
    }
    // Rows count from 1, and high starts one past the end so that the record can go last. With
    // keys 10, 20, 20, 30 and a new 20 in ascending order, the search looks at rows 3, 2 and 1 and
    // ends with low = 2, ahead of both equal rows. An empty list gives row 1.
    uint32_t low = 1;
    uint32_t high = list.Count() + 1;
    while (low < high) {
        const uint32_t middle = low + (high - low) / 2;
        if (list.CompareItems(list.RecordAt(middle), record) < 0) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    list.InsertAt(1, low, &record);
}

// Taking the record out before testing it serves each outcome: one that no longer belongs stays
// out, one that still does moves to its new sorted place, and none is listed twice. An unbuilt
// list needs nothing, since its first build will read the changed record.
void CWebSession::Retest(uint32_t tableCode, CRecord* record) {
    const int slot = SlotOf(tableCode);
    if (slot < 0 || record == nullptr) return;
    CRecordTable* list = lists_[static_cast<size_t>(slot)].get();
    if (list == nullptr) return;
    list->RemoveValue(record);
    if (BelongsInList(tableCode, record)) InsertInOrder(*list, record);
}

// ---- To-do mirrors -------------------------------------------------------------------------------

bool CWebSession::IsAssignedToUser(const CDefectRecord& defect) const {
    return !defect.IsDeleted() && defect.GetWorkflow().assignedTo == userId_;
}

bool CWebSession::IsMirroredForUser(CDefectRecord& defect) {
    return IsAssignedToUser(defect) && VisibleToUser(defect);
}

// Mirrors are keyed by the defect's record id, so a defect has at most one, and its id must not
// change while it is mirrored.
CRecord* CWebSession::FindMirror(const CDefectRecord* defect) const {
    if (defect == nullptr) return nullptr;
    const auto found = mirrorItems_.find(defect->Id());
    return found != mirrorItems_.end() ? found->second.get() : nullptr;
}

// Does nothing while the to-do list is unbuilt, as building it makes the mirrors anyway, or when
// the defect already has one. Pass sorted as true when the list is already in order and no sort
// follows.
void CWebSession::AddMirror(CDefectRecord* defect, bool sorted) {
    CRecordTable* list = lists_[static_cast<size_t>(SlotOf(kTaskCode))].get();
    if (list == nullptr || defect == nullptr || FindMirror(defect) != nullptr) return;
    auto item = std::make_unique<CTaskRecord>(&document_, document_.Clock());
    item->SetMirroredDefect(defect);
    // The id must not be 0: ReleaseOpenRecord deletes an unheld record with id 0, and this item
    // belongs to mirrorItems_.
    item->SetId(static_cast<uint32_t>(TakeMirrorId()));
    // Taken before the move below, which leaves item empty.
    CRecord* record = item.get();
    mirrorItems_.emplace(defect->Id(), std::move(item));
    if (sorted) {
        list->InsertSorted(record);
    } else {
        list->InsertAt(1, CRecordTable::kEndIndex, &record);
    }
}

// Accepts null, so callers can pass on whatever FindMirror returned. Anything else must be an item
// made by AddMirror, as the cast is unchecked. The row and the open record are dropped first
// because the erase frees the item; the caller's pointer is dead afterwards.
void CWebSession::DestroyMirror(CRecord* item) {
    if (item == nullptr) return;
    if (CRecordTable* list = lists_[static_cast<size_t>(SlotOf(kTaskCode))].get()) {
        list->RemoveValue(item);
    }
    if (openRecord_ == item) ReleaseOpenRecord(false);
    const CDefectRecord* defect = static_cast<CTaskRecord*>(item)->GetMirroredDefect();
    if (defect != nullptr) mirrorItems_.erase(defect->Id());
}

// The list is emptied by the caller or goes with the session.
void CWebSession::DestroyAllMirrors() {
    for (const auto& [defectId, item] : mirrorItems_) {
        // An open mirror is let go before clear() frees it; otherwise openRecord_ would point at a
        // destroyed item. No reread is asked for, since the object is about to vanish.
        if (openRecord_ == item.get()) ReleaseOpenRecord(false);
    }
    mirrorItems_.clear();
}

// ---- Change notices ------------------------------------------------------------------------------

void CWebSession::OnRecordAdded(uint32_t tableCode, CRecord* record) {
    if (record == nullptr) return;
    uint32_t code = tableCode;
    if (code == kUserCode || code == kCustomerCode) {
        auto* person = dynamic_cast<CUserRecord*>(record);
        if (person == nullptr) return;
        // The person decides which list is meant, not the code in the notice: a customer announced
        // under 'user' goes to the customer list.
        code = person->IsCustomer() ? kCustomerCode : kUserCode;
    }
    const int slot = SlotOf(code);
    if (slot < 0) return;
    if (CRecordTable* list = lists_[static_cast<size_t>(slot)].get()) {
        // IndexOf counts from 1 and gives 0 for a record not listed. A list built after the record
        // entered its table already has it, and a second row would follow without this test.
        if (list->IndexOf(record) == 0 && BelongsInList(code, record)) InsertInOrder(*list, record);
    }
    // A defect may need a mirror even when the session's filter keeps it out of the defect list,
    // so this is decided separately.
    if (code == kDefectCode && lists_[static_cast<size_t>(SlotOf(kTaskCode))]) {
        auto* defect = dynamic_cast<CDefectRecord*>(record);
        if (defect != nullptr && IsMirroredForUser(*defect)) AddMirror(defect, true);
    }
}

void CWebSession::OnRecordChanged(uint32_t tableCode, CRecord* record) {
    if (record == nullptr) return;
    switch (tableCode) {
        case kDefectCode: {
            Retest(kDefectCode, record);
            auto* defect = dynamic_cast<CDefectRecord*>(record);
            if (defect == nullptr || !lists_[static_cast<size_t>(SlotOf(kTaskCode))]) break;
            CRecord* mirror = FindMirror(defect);
            // Three outcomes: a defect reassigned, deleted or no longer visible loses its mirror,
            // if it had one; one newly assigned or newly visible gets one; one that was mirrored
            // and still is keeps the same item and id and is only sorted in again.
            if (!IsMirroredForUser(*defect)) {
                DestroyMirror(mirror);
            } else if (mirror == nullptr) {
                AddMirror(defect, true);
            } else {
                // Its number, summary or priority may have moved it.
                CRecordTable* tasks = lists_[static_cast<size_t>(SlotOf(kTaskCode))].get();
                tasks->RemoveValue(mirror);
                tasks->InsertSorted(mirror);
            }
            break;
        }
        case kUserCode:
        case kCustomerCode:
            // A person made a customer, or back, moves between the two lists.
            Retest(kUserCode, record);
            Retest(kCustomerCode, record);
            // The session's own user changed. A deletion only sets a flag, so the session is not
            // destroyed while it is still handling the notice; any other change may have altered
            // rights or visibility.
            if (record->Id() == userId_) {
                if (record->IsDeleted()) {
                    wantsToEnd_ = true;
                } else {
                    OnAccessChanged();
                }
            }
            break;
        case kGroupCode: {
            Retest(kGroupCode, record);
            CUserRecord* user = GetUser();
            if (user != nullptr && user->GetGroupId() == record->Id()) OnAccessChanged();
            break;
        }
        case kFilterCode: {
            Retest(kFilterCode, record);
            if (record->Id() == filterId_ && record->IsDeleted()) {
                // The second argument is true only when the defect list exists; a rebuild would
                // otherwise create a list nobody has opened.
                SetFilter(0, lists_[static_cast<size_t>(SlotOf(kDefectCode))] != nullptr);
                break;
            }
            // The session's filter or the group's filter changed what it passes.
            CUserRecord* user = GetUser();
            CFilterRecord* groupFilter = user != nullptr ? user->GetGroupFilter() : nullptr;
            // The group's filter counts when it is the very record that changed. When
            // GetGroupFilter gives null, the id stored in the group is compared instead, so a
            // filter the group merely names counts as well.
            const bool groupsFilter =
                user != nullptr && (groupFilter == record ||
                                    (groupFilter == nullptr && user->GetGroupRecord() != nullptr &&
                                     user->GetGroupRecord()->GetFilterId() == record->Id()));
            if ((record->Id() == filterId_ || groupsFilter) &&
                lists_[static_cast<size_t>(SlotOf(kDefectCode))]) {
                // A changed filter can alter the verdict on any defect, so the whole list is built
                // again rather than one row retested.
                RebuildList(kDefectCode);
            }
            break;
        }
        default: Retest(tableCode, record); break;
    }
}

void CWebSession::OnRecordDeleted(uint32_t tableCode, CRecord* record) {
    if (record == nullptr) return;
    // Comes first, so that the session lets go of the record before anything else happens. Passing
    // false gives back a held lock but does not reread a record that is going away.
    if (record == openRecord_) ReleaseOpenRecord(false);
    if (tableCode == kUserCode || tableCode == kCustomerCode) {
        // Taken out of both lists without asking which kind of person it was.
        for (uint32_t code : {kUserCode, kCustomerCode}) {
            if (CRecordTable* list = lists_[static_cast<size_t>(SlotOf(code))].get()) {
                list->RemoveValue(record);
            }
        }
        if (record->Id() == userId_) wantsToEnd_ = true;
        return;
    }
    const int slot = SlotOf(tableCode);
    if (slot < 0) return;
    if (CRecordTable* list = lists_[static_cast<size_t>(slot)].get()) list->RemoveValue(record);
    switch (tableCode) {
        case kDefectCode:
            // Null passes through the whole chain: a record that is no defect, or a defect without
            // a mirror, ends in a DestroyMirror call that does nothing.
            DestroyMirror(FindMirror(dynamic_cast<CDefectRecord*>(record)));
            break;
        case kFilterCode: {
            const bool defectsBuilt = lists_[static_cast<size_t>(SlotOf(kDefectCode))] != nullptr;
            if (record->Id() == filterId_) {
                SetFilter(0, defectsBuilt);
            } else if (CUserRecord* user = GetUser()) {
                CUserGroupRecord* group = user->GetGroupRecord();
                // The group is compared by the filter id it stores. Losing that filter changes
                // what the user may see even though the session's own filter stands.
                if (group != nullptr && group->GetFilterId() == record->Id() && defectsBuilt) {
                    RebuildList(kDefectCode);
                }
            }
            break;
        }
        case kGroupCode: {
            CUserRecord* user = GetUser();
            if (user != nullptr && user->GetGroupId() == record->Id()) OnAccessChanged();
            break;
        }
        default: break;
    }
}

// Rights are read again first, then the two lists that depend on what the user may see are rebuilt
// if they exist. The other lists are tested by the record and the user id alone, so they stand.
void CWebSession::OnAccessChanged() {
    LoadRights();
    if (lists_[static_cast<size_t>(SlotOf(kDefectCode))]) RebuildList(kDefectCode);
    // What the user may see decides which defects the to-do list mirrors.
    if (lists_[static_cast<size_t>(SlotOf(kTaskCode))]) RebuildList(kTaskCode);
}

// ---- Filter --------------------------------------------------------------------------------------

void CWebSession::SetFilter(uint32_t filterId, bool rebuild) {
    CRecordTable* filters = document_.GetTable(kFilterCode);
    CRecord* filter = filters != nullptr && filterId != 0 ? filters->FindById(filterId) : nullptr;
    // An id of 0, an unknown one and a deleted filter's all end as 0, no filter. The user record
    // gets the same value on the next line, so the next session starts with this choice if the
    // record is saved.
    filterId_ = filter != nullptr && !filter->IsDeleted() ? filterId : 0;
    if (CUserRecord* user = GetUser()) user->SetDefectFilterId(filterId_);
    if (rebuild) RebuildList(kDefectCode);
}

// Asks GetFilter instead of returning the field, so a filter deleted since it was chosen reads as
// 0 although filterId_ still has its number.
uint32_t CWebSession::GetFilterId() const { return GetFilter() != nullptr ? filterId_ : 0; }

CFilterRecord* CWebSession::GetFilter() const {
    if (filterId_ == 0) return nullptr;
    CRecordTable* filters = document_.GetTable(kFilterCode);
    auto* filter =
        filters != nullptr ? dynamic_cast<CFilterRecord*>(filters->FindById(filterId_)) : nullptr;
    return filter != nullptr && !filter->IsDeleted() ? filter : nullptr;
}

// ---- The record being edited ---------------------------------------------------------------------

DBStatus CWebSession::SetOpenRecord(uint32_t tableCode, CRecord* record) {
    // A zero code or a null record means "close": the open record is released and its unsaved
    // edits are dropped by the reread.
    if (tableCode == 0 || record == nullptr) {
        ReleaseOpenRecord(true);
        return dbNoError;
    }
    // Opening the same record again keeps the lock and the edits made so far. This holds only for
    // a locked or a new record; one that was found in use goes on, to try for the lock again.
    if (record == openRecord_ && tableCode == openTableCode_ && (holdsLock_ || record->Id() == 0)) {
        return dbNoError;
    }
    if (record != openRecord_ || tableCode != openTableCode_) ReleaseOpenRecord(true);

    openRecord_ = record;
    openTableCode_ = tableCode;
    ForgetOpenRecordState();
    // A new record has no place in the file, so there is nothing to lock or read. From here on the
    // session owns it, and ReleaseOpenRecord deletes it if it still has no id.
    if (record->Id() == 0) return dbNoError;
    // A desktop window editing the record holds it, in a file of any kind.
    if (record->IsOpenForEditing()) {
        // Being in use is no error: the record opens for viewing without a lock, and the caller
        // must consult the in-use state before changing it.
        inUse_ = true;
        return dbNoError;
    }

    CRecordStore* store = document_.GetRecordStore();
    // Without a store no lock can be had, so the record counts as in use. So it does after any
    // failed lock, not only when another user holds the record.
    if (store == nullptr ||
        store->LockRecord(StoreCode(tableCode), record->Id(), userId_) != dbNoError) {
        inUse_ = true;
        return dbNoError;
    }
    // The copy in memory is what this station last read, and a look that could not read the
    // record kept an older one: the edit starts from what the file holds under the lock, or not
    // at all, so that its save never writes an older copy over another station's change.
    if (CRecordTable* table = document_.GetTable(StoreCode(tableCode))) {
        const DBStatus read = table->ReloadRecord(record);
        if (read != dbNoError) {
            // holdsLock_ is not set yet, so ReleaseOpenRecord would not give this lock back; it
            // has to be done by hand. The session ends with nothing open, and the caller gets the
            // read's status.
            store->UnlockRecord(StoreCode(tableCode), record->Id());
            openRecord_ = nullptr;
            openTableCode_ = 0;
            ForgetOpenRecordState();
            return read;
        }
    }
    holdsLock_ = true;
    if (auto* defect = dynamic_cast<CDefectRecord*>(record)) {
        // These values are taken after the reread, so a later comparison starts from what the file
        // held under the lock and not from an older copy in memory.
        assigneeAtOpen_ = defect->GetWorkflow().assignedTo;
        defectAtOpen_ = defect->Clone();
    } else if (auto* person = dynamic_cast<CUserRecord*>(record)) {
        groupAtOpen_ = person->GetGroupId();
    }
    return dbNoError;
}

// Clears only the notes about the open record, not the record pointer or its code, and it does not
// unlock: ReleaseOpenRecord must copy holdsLock_ before calling this, or the lock would stay in
// the file.
void CWebSession::ForgetOpenRecordState() {
    inUse_ = false;
    holdsLock_ = false;
    assigneeAtOpen_ = 0;
    defectAtOpen_.reset();
    groupAtOpen_ = 0;
    openStored_.reset();
    openAddedBySave_ = false;
}

// The added mark sticks: a record added by one save and written again by the next still counts as
// added until it is released. The stored bytes are replaced by each call.
void CWebSession::NoteOpenRecordStored(std::vector<uint8_t> stored, bool added) {
    if (openRecord_ == nullptr) return;
    openStored_ = std::move(stored);
    openAddedBySave_ = openAddedBySave_ || added;
}

// Copies what it needs and clears the fields first, so GetOpenRecord no longer hands out the
// record while it is unlocked, reread or deleted. With reload, a held record goes back to the
// file's version and loses its unsaved edits. One that was only viewed needs no undoing.
void CWebSession::ReleaseOpenRecord(bool reload) {
    CRecord* record = openRecord_;
    const uint32_t code = openTableCode_;
    const bool held = holdsLock_;
    openRecord_ = nullptr;
    openTableCode_ = 0;
    ForgetOpenRecordState();
    if (record == nullptr) return;

    if (held) {
        if (CRecordStore* store = document_.GetRecordStore()) {
            store->UnlockRecord(StoreCode(code), record->Id());
        }
        if (reload) {
            if (CRecordTable* table = document_.GetTable(StoreCode(code))) {
                table->ReloadRecord(record);
            }
        }
    } else if (record->Id() == 0) {
        // A new record never stored is the session's: nobody else knows it.
        delete record;
    }
}

// The code must match the one the record was opened under, so a command for one kind of record
// cannot pick up an open record of another; it gets null instead.
CRecord* CWebSession::GetOpenRecord(uint32_t tableCode) const {
    return tableCode == openTableCode_ ? openRecord_ : nullptr;
}

// The result is the in-use flag as set at opening, while the name is looked up now and may be
// empty even when the result is true: there is no store, the holder has let go since, or the
// owner's id finds no person.
bool CWebSession::GetInUseBy(std::string& name) const {
    name.clear();
    if (!inUse_ || openRecord_ == nullptr) return inUse_;
    CRecordStore* store = document_.GetRecordStore();
    if (store == nullptr) return inUse_;
    bool locked = false;
    RecordLockInfo holder;
    if (store->IsRecordLocked(StoreCode(openTableCode_), openRecord_->Id(), locked, &holder) !=
            dbNoError ||
        !locked) {
        return inUse_;
    }
    CRecordTable* users = document_.GetTable(kUserCode);
    auto* person =
        users != nullptr ? dynamic_cast<CUserRecord*>(users->FindById(holder.owner)) : nullptr;
    if (person != nullptr) {
        std::string display;
        person->GetDisplayName(display);
        // Shortened at a character boundary, so that the limit does not split a multi-byte
        // character.
        name.assign(platform::CutAtCharBoundary(display, CUserRecord::kDisplayNameLimit));
    }
    return inUse_;
}

// The person assigned when the record was opened, whatever the edits have put there since. Unlike
// GetUser it does not test for deletion.
CUserRecord* CWebSession::GetAssigneeAtOpen() const {
    if (assigneeAtOpen_ == 0) return nullptr;
    CRecordTable* users = document_.GetTable(kUserCode);
    return users != nullptr ? dynamic_cast<CUserRecord*>(users->FindById(assigneeAtOpen_))
                            : nullptr;
}

// ---- Paging --------------------------------------------------------------------------------------

void CWebSession::SetListStart(uint32_t tableCode, uint32_t row) {
    const int slot = SlotOf(tableCode);
    // The row is kept as given. The list may shrink afterwards, so a reader of this value has to
    // compare it with the current row count.
    if (slot >= 0) listStarts_[static_cast<size_t>(slot)] = row;
}

uint32_t CWebSession::GetListStart(uint32_t tableCode) const {
    const int slot = SlotOf(tableCode);
    return slot >= 0 ? listStarts_[static_cast<size_t>(slot)] : 0;
}

// ---- The user's list settings --------------------------------------------------------------------

int16_t CWebSession::GetSortDirection(uint32_t tableCode) const {
    CUserRecord* user = GetUser();
    // Without the user record the answer is 0, which SortList would treat as ascending.
    return user != nullptr ? user->GetSortDirection(tableCode) : 0;
}

void CWebSession::SetSortDirection(uint32_t tableCode, int16_t direction) {
    if (CUserRecord* user = GetUser()) user->SetSortDirection(tableCode, direction);
}

bool CWebSession::HasColumnList(uint32_t tableCode) const {
    CUserRecord* user = GetUser();
    return user != nullptr && SlotOf(tableCode) >= 0 && user->GetColumnArray(tableCode) != nullptr;
}

std::vector<uint16_t> CWebSession::GetColumnList(uint32_t tableCode) const {
    std::vector<uint16_t> ids;
    CUserRecord* user = GetUser();
    const CSerializableArray* columns =
        user != nullptr ? user->GetColumnArray(tableCode) : nullptr;
    if (columns == nullptr) return ids;
    for (uint32_t i = 1; i <= columns->Count(); ++i) {
        uint32_t id = 0;
        columns->GetAt(i, &id);
        // Zero marks an empty place and is skipped, so stored places 3, 7, 0, 5 come back as 3, 7,
        // 5 and positions count shown columns only. Only the low 16 bits of an element are the id.
        if ((id & 0xFFFF) != 0) ids.push_back(static_cast<uint16_t>(id));
    }
    return ids;
}

void CWebSession::SetColumnList(uint32_t tableCode, const std::vector<uint16_t>& ids) {
    CUserRecord* user = GetUser();
    CSerializableArray* columns = user != nullptr ? user->GetColumnList(tableCode) : nullptr;
    if (columns == nullptr) return;
    constexpr uint32_t kPlaces = 10;
    columns->RemoveAt(columns->Count(), 1);
    // Always writes ten places: the ids 3 and 7 are stored as 3, 7 and eight zeros, and ids after
    // the tenth are dropped.
    for (uint32_t place = 0; place < kPlaces; ++place) {
        const uint32_t id = place < ids.size() ? ids[place] : 0;
        columns->InsertAt(1, CDynamicArray::kEndIndex, &id);
    }
}

namespace {

// The 1-based place of id among the shown columns; 0 when it is not shown.
int16_t PositionOf(const std::vector<uint16_t>& shown, int16_t id) {
    // With columns 3, 7 and 5 shown, id 5 has place 3 and id 9 has place 0. Ids of 0 or less are
    // no columns and are turned away before the cast.
    if (id <= 0) return 0;
    const auto found = std::find(shown.begin(), shown.end(), static_cast<uint16_t>(id));
    return found != shown.end() ? static_cast<int16_t>(found - shown.begin() + 1) : 0;
}

}  // namespace

// The user record stores a column's id, while callers of this class deal in its place among the
// shown columns. A stored column that is no longer shown reads as 0.
int16_t CWebSession::GetSortColumn(uint32_t tableCode) const {
    CUserRecord* user = GetUser();
    if (user == nullptr) return 0;
    return PositionOf(GetColumnList(tableCode), user->GetSortColumn(tableCode));
}

// Turns a place back into an id: with 3, 7 and 5 shown, place 2 stores id 7, and places 0 or 4
// store no column. The place is read against the columns as they are now, so when both change,
// SetColumnList has to come first.
void CWebSession::SetSortColumn(uint32_t tableCode, int16_t position) {
    CUserRecord* user = GetUser();
    if (user == nullptr) return;
    const std::vector<uint16_t> shown = GetColumnList(tableCode);
    const bool inside = position >= 1 && static_cast<size_t>(position) <= shown.size();
    user->SetSortColumn(tableCode, inside ? static_cast<int16_t>(shown[size_t(position) - 1])
                                          : ListSortSettings::kNoColumn);
}

int16_t CWebSession::GetSecondarySortColumn(uint32_t tableCode) const {
    CUserRecord* user = GetUser();
    if (user == nullptr) return 0;
    const int16_t position =
        PositionOf(GetColumnList(tableCode), user->GetSecondarySortColumn(tableCode));
    // No secondary column is reported as -1, unlike the 0 of GetSortColumn; 0 is left for a
    // session whose user record is gone.
    return position != 0 ? position : int16_t{-1};
}

void CWebSession::SetSecondarySortColumn(uint32_t tableCode, int16_t position) {
    CUserRecord* user = GetUser();
    if (user == nullptr) return;
    const std::vector<uint16_t> shown = GetColumnList(tableCode);
    // Both 0 and the -1 that GetSecondarySortColumn reports fall outside, so writing back a value
    // read earlier keeps "no column" as it was.
    const bool inside = position >= 1 && static_cast<size_t>(position) <= shown.size();
    user->SetSecondarySortColumn(tableCode,
                                 inside ? static_cast<int16_t>(shown[size_t(position) - 1])
                                        : ListSortSettings::kNoColumn);
}
