/*
 * Describes the user list to the generic table list frame and adds one refusal of its own. kSpec
 * ties the captions, rights, columns, fields and menu to the functions that open, clone and
 * announce users; cloning and announcing a new user come from CPeopleListFrame.
 */
#include "ui/lists/UserListFrame.h"

#include "core/containers/Messages.h"
#include "document/DBDoc.h"
#include "records/project/AccessControl.h"
#include "records/project/UserTable.h"

namespace {

// "If you remove all users you will not be able to access the project file. ..."
constexpr int kAllUsersText = 14;

// Three of the eight fields in kFields have a descriptor here; the first value is the field number
// that links the two tables.
const ColumnDescriptor kColumns[] = {
    {1, 276, 50, 400, 130, "Name", 0, 0},
    {2, 138, 50, 400, 129, "Group", 0, 0},
    {11, 40, 50, 400, 130, "Assigned", 0, 0},
};

// The second value is a field number, not a position: 4 is followed by 8. The rows run in the same
// order as menu commands 32844 to 32851.
const ListField kFields[] = {
    {"Name", 1, 130},        {"Group", 2, 129},          {"Phone 1", 3, 129},
    {"Phone 2", 4, 129},     {"e-mail Type", 8, 129},    {"e-mail Address", 9, 129},
    {"Found", 10, 130},      {"Assigned", 11, 130},
};

using platform::MenuEntryKind;
// Menu 223: the column commands, then the fields; the counts under "Statistics".
const platform::MenuEntry kHeaderMenu[] = {
    {MenuEntryKind::kPopup, 0, "Header"},
    {MenuEntryKind::kPopup, 0, "Columns"},
    {MenuEntryKind::kItem, 32842, "Insert Column"},
    {MenuEntryKind::kItem, 32843, "Remove Column"},
    {MenuEntryKind::kEnd, 0, nullptr},
    {MenuEntryKind::kSeparator, 0, nullptr},
    {MenuEntryKind::kItem, 32844, "Name"},
    {MenuEntryKind::kItem, 32845, "Group"},
    {MenuEntryKind::kItem, 32846, "Phone 1"},
    {MenuEntryKind::kItem, 32847, "Phone 2"},
    {MenuEntryKind::kItem, 32848, "e-mail Type"},
    {MenuEntryKind::kItem, 32849, "e-mail Address"},
    {MenuEntryKind::kPopup, 0, "Statistics"},
    {MenuEntryKind::kItem, 32850, "Found"},
    {MenuEntryKind::kItem, 32851, "Assigned"},
    {MenuEntryKind::kEnd, 0, nullptr},
    {MenuEntryKind::kEnd, 0, nullptr},
};

// Entries are matched by position, so a new one must go exactly where TableListSpec declares it.
const TableListSpec kSpec = {
    ListWindowKind::kUsers,
    "Users",
    "UserListPos",
    181,
    CUserTable::kTableCode,
    kRightAddUsers,
    kRightViewUsers,
    kRightEditUsers,
    kRightDeleteUsers,
    kRightDuplicateUsers,
    3,
    32797,
    {"Add User", "View User", "Edit User", "Delete User"},
    kColumns,
    true,
    1,
    2,
    kFields,
    223,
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

const TableListSpec& UserListSpec() { return kSpec; }

// True stops the deletion, and the user has been told why by then; false shows no message.
bool CUserListFrame::RefusesDeleting(const std::vector<CRecord*>& selected) {
    if (!SelectsEveryListed(selected)) return false;
    AlertIndexed(22900, kAllUsersText);
    return true;
}
