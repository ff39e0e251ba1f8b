/*
 * Describes the customer list as constant data: its columns, its choosable fields, its header menu
 * and the spec that ties them to a window, a table and a set of rights. CustomerListSpec hands
 * that one spec to the view, the button pane and the frame, so the three agree on it.
 */
#include "ui/lists/CustomerListFrame.h"

#include "document/DBDoc.h"
#include "records/project/AccessControl.h"
#include "records/project/UserTable.h"

namespace {


// The first number is the field's id in kFields, so 5 is Company in both tables; the last number
// repeats the one given there too.
const ColumnDescriptor kColumns[] = {
    {1, 276, 50, 400, 130, "Name", 0, 0},
    {5, 138, 50, 400, 129, "Company", 0, 0},
    {9, 138, 50, 400, 129, "e-mail Address", 0, 0},
    {10, 40, 50, 400, 130, "Reported", 0, 0},
};

// Keep the order in step with kHeaderMenu: its field commands run from 32844 in this sequence, so
// the fourth entry, Company, pairs with 32847.
const ListField kFields[] = {
    {"Name", 1, 130},        {"Phone 1", 3, 129},        {"Phone 2", 4, 129},
    {"Company", 5, 129},     {"Address", 6, 129},        {"Beta Site", 7, 129},
    {"e-mail Type", 8, 129}, {"e-mail Address", 9, 129}, {"Reported", 10, 130},
};

using platform::MenuEntryKind;
// Menu 230: the column commands, then the fields; what a customer reported under "Statistics".
const platform::MenuEntry kHeaderMenu[] = {
    {MenuEntryKind::kPopup, 0, "Header"},
    {MenuEntryKind::kPopup, 0, "Columns"},
    {MenuEntryKind::kItem, 32842, "Insert Column"},
    {MenuEntryKind::kItem, 32843, "Remove Column"},
    {MenuEntryKind::kEnd, 0, nullptr},
    {MenuEntryKind::kSeparator, 0, nullptr},
    {MenuEntryKind::kItem, 32844, "Name"},
    {MenuEntryKind::kItem, 32845, "Phone 1"},
    {MenuEntryKind::kItem, 32846, "Phone 2"},
    {MenuEntryKind::kItem, 32847, "Company"},
    {MenuEntryKind::kItem, 32848, "Address"},
    {MenuEntryKind::kItem, 32849, "Beta Site"},
    {MenuEntryKind::kItem, 32850, "e-mail Type"},
    {MenuEntryKind::kItem, 32851, "e-mail Address"},
    {MenuEntryKind::kPopup, 0, "Statistics"},
    {MenuEntryKind::kItem, 32852, "Found"},
    {MenuEntryKind::kEnd, 0, nullptr},
    {MenuEntryKind::kEnd, 0, nullptr},
};

// Filled by position, so a value moved by one place can still compile where neighbours share a
// type, as the rights and the two closing messages do.
const TableListSpec kSpec = {
    ListWindowKind::kCustomers,
    "Customers",
    "CustomerListPos",
    274,
    CUserTable::kTableCode,
    kRightAddCustomers,
    kRightViewCustomers,
    kRightEditCustomers,
    kRightDeleteCustomers,
    kRightDuplicateCustomers,
    11,
    32952,
    {"Add User", "View User", "Edit User", "Delete User"},
    kColumns,
    true,
    1,
    2,
    kFields,
    230,
    kHeaderMenu,
    "One or more users will not be deleted because they are in use by another user.",
    "One or more users will not be duplicated because they are in use by another user.",
    &OpenTableWindow<&CDBDoc::Users>,
    &NewTableOf<CUserTable>,
    &CPeopleListFrame::ClonePerson,
    &CPeopleListFrame::PersonAdded,
    &NotifyChangedBy<&CDBDoc::NotifyUserChanged>,
};

}  // namespace

// The spec has static storage, so the reference stays valid for as long as the program runs.
const TableListSpec& CustomerListSpec() { return kSpec; }
