/*
 * Fills in the shared table-list machinery for filters and limits the list to what the current
 * user may see. One constant description, kSpec, feeds the view, the button pane and the frame.
 * Full rebuilds go from Refresh or OnUserChanged through ReplaceRecords, while a single new filter
 * goes through AddRecord. Whoever is logged in is asked of the document's access control on each
 * check and not stored here, so a change of user leaves only the list itself to renew.
 */
#include "ui/lists/FilterListFrame.h"

#include <memory>

#include "core/RecordTable.h"
#include "core/store/FileFormat.h"
#include "document/DBDoc.h"
#include "records/project/AccessControl.h"
#include "records/project/FilterRecord.h"
#include "records/project/FilterTable.h"
#include "ui/framework/lists/RecordListView.h"

namespace {

constexpr uint32_t kFilterCode = FourCharCode("dflt");

// The first number of an entry is the same in kColumns and kFields, so fields 3 and 4, Owner and
// Access, have no column here although the header menu names them.
const ColumnDescriptor kColumns[] = {
    {1, 120, 50, 200, 130, "Name", 0, 0},
    {2, 332, 50, 400, 129, "Description", 0, 0},
};

const ListField kFields[] = {
    {"Name", 1, 129},
    {"Description", 2, 129},
    {"Owner", 3, 129},
    {"Access", 4, 129},
};

using platform::MenuEntryKind;
// Menu 226.
const platform::MenuEntry kHeaderMenu[] = {
    {MenuEntryKind::kPopup, 0, "Header"},
    {MenuEntryKind::kPopup, 0, "Columns"},
    {MenuEntryKind::kItem, 32842, "Insert Column"},
    {MenuEntryKind::kItem, 32843, "Remove Column"},
    {MenuEntryKind::kEnd, 0, nullptr},
    {MenuEntryKind::kSeparator, 0, nullptr},
    {MenuEntryKind::kItem, 32844, "Name"},
    {MenuEntryKind::kItem, 32845, "Description"},
    {MenuEntryKind::kItem, 32846, "Owner"},
    {MenuEntryKind::kItem, 32847, "Access"},
    {MenuEntryKind::kEnd, 0, nullptr},
};

// Filled by position: the entries must keep the order in which TableListSpec declares its members.
const TableListSpec kSpec = {
    ListWindowKind::kFilters,
    "Filters",
    "FilterListPos",
    190,
    kFilterCode,
    kRightAddFilters,
    kRightViewFilters,
    kRightEditFilters,
    kRightDeleteFilters,
    kRightDuplicateFilters,
    6,
    32800,
    {"Add Filter", "View Filter", "Edit Filter", "Delete Filter"},
    kColumns,
    true,
    1,
    2,
    kFields,
    226,
    kHeaderMenu,
    "One or more filters will not be deleted because they are in use by another user.",
    "One or more filters will not be duplicated because they are in use by another user.",
    &OpenTableWindow<&CDBDoc::Filters>,
    &NewTableOf<CFilterTable>,
    &CloneOf<CSharedRecord>,
    &NotifyAddedBy<&CDBDoc::NotifyFilterAdded>,
    &NotifyChangedBy<&CDBDoc::NotifyFilterChanged>,
};

}  // namespace

const TableListSpec& FilterListSpec() { return kSpec; }

bool CFilterListFrame::IsFilterVisible(CRecord* record) const {
    auto* filter = dynamic_cast<CSharedRecord*>(record);
    if (filter == nullptr) return false;
    // Anything but a private filter is visible without asking who is logged in.
    if (filter->GetSharing() != CSharedRecord::kSharingPrivate) return true;
    CDBDoc* document = Document();
    CAccessControl* access = document != nullptr ? document->GetAccessControl() : nullptr;
    CUserRecord* me = access != nullptr ? access->GetCurrentUser() : nullptr;
    // The owner is matched by record address, not by id or name.
    return filter->GetOwnerRecord() == me;
}

void CFilterListFrame::ReplaceRecords(CRecordTable* source) {
    CDBDoc* document = Document();
    if (document != nullptr && document->GetAccessControl() == nullptr) {
        // Nobody's rights are known: no filter is shown, not even a public one.
        const std::unique_ptr<CRecordTable> none = NewCollection();
        // The empty table dies on return, so the base call may only borrow it.
        CTableListFrame::ReplaceRecords(none.get());
        return;
    }
    CTableListFrame::ReplaceRecords(source);
}

void CFilterListFrame::AddRecord(CRecord* record) {
    CDBDoc* document = Document();
    if (document != nullptr && document->GetAccessControl() != nullptr &&
        !IsFilterVisible(record)) {
        return;
    }
    CTableListFrame::AddRecord(record);
}

void CFilterListFrame::Refresh(bool resort) {
    CDBDoc* document = Document();
    if (document == nullptr || IsClosing()) return;
    if (resort && Collection() != nullptr) Collection()->Sort();
    ReplaceRecords(&document->Filters());
    UpdateButtons();
    RedrawList();
}

void CFilterListFrame::OnUserChanged() {
    CTableListFrame::OnUserChanged();
    // Another user owns other private filters, so the list is rebuilt whole rather than patched.
    Refresh(true);
}

bool CFilterListFrame::Removes(CRecord* record) const {
    // The cast gives null for a record of another class, which then counts as not removable.
    auto* filter = dynamic_cast<CSharedRecord*>(record);
    return filter != nullptr && filter->GetKind() == 1;
}
