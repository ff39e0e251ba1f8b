/*
 * Describes the user group list to the generic table list frame through kSpec and overrides the
 * steps where groups need their own handling. Duplicating narrows the selection to the unlocked
 * groups and then runs the base frame's duplicate, with CloneGroup as the spec's copying function.
 * RefusesDeleting and RefusesRemaining can stop a deletion; AfterDeleted detaches the users who
 * still name the deleted group. Each detached user is stored first and announced afterwards.
 */
#include "ui/lists/UserGroupListFrame.h"

#include "core/containers/Messages.h"
#include "document/DBDoc.h"
#include "records/project/AccessControl.h"
#include "records/project/UserGroupRecord.h"
#include "records/project/UserGroupTable.h"
#include "records/project/UserRecord.h"
#include "records/project/UserTable.h"

namespace {

constexpr uint32_t kUserGroupCode = FourCharCode("ugrp");
// Texts of list 22900: deleting every group, and groups that still have members.
constexpr int kAllGroupsText = 16;
constexpr int kGroupsWithMembersText = 20;

// The first value is the field number and the fifth equals the third value of the kFields row with
// the same caption, so keep the two tables in step.
const ColumnDescriptor kColumns[] = {
    {1, 80, 50, 120, 129, "Name", 0, 0},
    {2, 372, 50, 400, 129, "Description", 0, 0},
    {3, 372, 50, 400, 129, "Users in Popups?", 0, 0},
};

const ListField kFields[] = {
    {"Name", 1, 129},
    {"Description", 2, 129},
    {"Users in Popups?", 3, 129},
};

using platform::MenuEntryKind;
// Menu 225.
const platform::MenuEntry kHeaderMenu[] = {
    {MenuEntryKind::kPopup, 0, "Header"},
    {MenuEntryKind::kPopup, 0, "Columns"},
    {MenuEntryKind::kItem, 32842, "Insert Column"},
    {MenuEntryKind::kItem, 32843, "Remove Column"},
    {MenuEntryKind::kEnd, 0, nullptr},
    {MenuEntryKind::kSeparator, 0, nullptr},
    {MenuEntryKind::kItem, 32844, "Name"},
    {MenuEntryKind::kItem, 32845, "Description"},
    {MenuEntryKind::kItem, 32846, "Users in Popups?"},
    {MenuEntryKind::kEnd, 0, nullptr},
};

// Members are taken out of the copy, not the source group, so a duplicate cannot list users whose
// own group number names the original. A record of another type gives null.
std::unique_ptr<CRecord> CloneGroup(CRecord& record) {
    auto* group = dynamic_cast<CUserGroupRecord*>(&record);
    if (group == nullptr) return nullptr;
    std::unique_ptr<CUserGroupRecord> copy = group->Clone();
    if (copy != nullptr) copy->RemoveAllUsers();
    return copy;
}

// Entries are matched by position, so their order matters: the five rights run add, view, edit,
// delete, duplicate, while the four captions have none for duplicate.
const TableListSpec kSpec = {
    ListWindowKind::kUserGroups,
    "User Groups",
    "UserGroupListPos",
    56,
    kUserGroupCode,
    kRightAddUserGroups,
    kRightViewUserGroups,
    kRightEditUserGroups,
    kRightDeleteUserGroups,
    kRightDuplicateUserGroups,
    4,
    32798,
    {"Add User Group", "View User Group", "Edit User Group", "Delete User Group"},
    kColumns,
    true,
    1,
    2,
    kFields,
    225,
    kHeaderMenu,
    "One or more user groups will not be deleted because they are in use by another user.",
    "One or more user groups will not be duplicated because they are in use by another user.",
    &OpenTableWindow<&CDBDoc::UserGroups>,
    &NewTableOf<CUserGroupTable>,
    &CloneGroup,
    &NotifyAddedBy<&CDBDoc::NotifyUserGroupAdded>,
    &NotifyChangedBy<&CDBDoc::NotifyUserGroupChanged>,
};

}  // namespace

const TableListSpec& UserGroupListSpec() { return kSpec; }

void CUserGroupListFrame::DuplicateItems() {
    const std::vector<CRecord*> selected = GetSelectedRecords();
    if (selected.empty()) return;
    std::vector<CRecord*> free = selected;
    // With three groups selected and one locked, free shrinks to two, the user is warned and the
    // two are copied. With all three locked, the method ends after both messages.
    if (RemoveLockedRecords(free) > 0) AlertBox(Spec().notDuplicatedText);
    AlertBox(kNoMembersNote);
    if (free.empty()) return;
    // The family's duplicate runs on the groups nobody holds; the user's selection comes back.
    SelectRecords(free, false);
    CTableListFrame::DuplicateItems();
    SelectRecords(selected, false);
}

bool CUserGroupListFrame::RefusesDeleting(const std::vector<CRecord*>& selected) {
    if (!SelectsEveryListed(selected)) return false;
    AlertIndexed(22900, kAllGroupsText);
    return true;
}

bool CUserGroupListFrame::RefusesRemaining(const std::vector<CRecord*>& records) {
    // Single-user projects pass here, because AfterDeleted moves the members out of the group.
    if (!IsMultiUser()) return false;
    // One group with members refuses the whole set, and the search ends there so that one message
    // appears: with 0, 2 and 5 members it stops at the second group.
    for (CRecord* record : records) {
        auto* group = dynamic_cast<CUserGroupRecord*>(record);
        if (group != nullptr && group->GetMembers().Count() > 0) {
            AlertBox(DocumentText(kGroupsWithMembersText));
            return true;
        }
    }
    return false;
}

void CUserGroupListFrame::AfterDeleted(CRecord* record) {
    CDBDoc* document = Document();
    auto* group = dynamic_cast<CUserGroupRecord*>(record);
    if (document == nullptr || group == nullptr) return;
    const CSerializableArray& members = group->GetMembers();
    // The ids are copied out first, so the loop that changes and announces users does not depend
    // on the member list staying as it was. Positions in that list start at 1.
    std::vector<uint32_t> ids;
    for (uint32_t i = 1; i <= members.Count(); ++i) {
        uint32_t id = 0;
        members.GetAt(i, &id);
        ids.push_back(id);
    }
    for (uint32_t id : ids) {
        auto* person = dynamic_cast<CUserRecord*>(document->Users().FindById(id));
        // A user who no longer exists, or who by now names another group, keeps what is stored.
        if (person == nullptr || person->GetGroupId() != group->Id()) continue;
        person->SetGroupId(0);
        const DBStatus status = document->Users().UpdateRecord(person);
        if (status != dbNoError) {
            // Reloading drops the unsaved group number from memory. This user is not announced as
            // changed, and the remaining members still get their turn.
            document->Users().ReloadRecord(person);
            AlertItemNotUpdated(status);
            continue;
        }
        document->PostRecordChange(kRecordChangedMessage, CUserTable::kTableCode, person->Id());
        document->NotifyUserChanged(person, false);
    }
}
