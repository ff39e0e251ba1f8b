/*
 * Builds the user group page's part of a reply and carries out the two requests that change the
 * open group's members. SendGroupPageData writes the fields in a fixed order through SendPeople,
 * SendRights and SendSecurityFilter, which gather or count their entries before writing any. The
 * filter list and GroupPageOffersFilter share ListsFilter, so what the page shows and what counts
 * as offered follow one test. Both membership commands run through ChangeMembers, which receives
 * the request, obtains the open group with lock and right checked, applies one step and then
 * answers.
 */
#include "server/GroupPageData.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "core/RecordTable.h"
#include "document/DBDoc.h"
#include "records/defects/SerializableArray.h"
#include "records/project/AccessControl.h"
#include "records/project/FilterRecord.h"
#include "records/project/FilterTable.h"
#include "records/project/UserGroupRecord.h"
#include "records/project/UserRecord.h"
#include "records/project/UserTable.h"
#include "server/CommandRights.h"
#include "server/CommandSupport.h"
#include "server/WebSession.h"
#include "wire/GroupMessages.h"
#include "wire/WireFields.h"
#include "wire/WireProtocol.h"

using wire::WireStatus;

namespace {

// The order of entries here is the order on the wire, since SendRights walks the rows as they
// stand. Each array's size must match its list: one declared too long would be padded with entries
// of right 0, and those would be counted and sent as well.
constexpr std::array<RightsPageRight, 11> kGeneralRights = {{
    {kRightChangeProjectInfo, "Change Project Info"},
    {kRightChangeProjectPrefs, "Change Project Prefs"},
    {kRightSetUpProjectFields, "Set Up Project Fields"},
    {kRightCompactProject, "Compact Project"},
    {kRightBackupProject, "Backup Project"},
    {kRightAttachmentSettings, "Attachment Settings"},
    {kRightToggleMultiUser, "Toggle Single/Multi-User"},
    {kRightSetUpDefectNumbering, "Setup Defect Numbering"},
    {kRightAssignDefectNumbers, "Assign Defect Numbers"},
    {kRightRenumberDefects, "Renumber Defects"},
    {kRightSaveProjectTemplate, "Save Project Template"},
}};
constexpr std::array<RightsPageRight, 15> kDefectRights = {{
    {kRightAddDefects, "Add Defects"},
    {kRightViewDefects, "View Defects"},
    {kRightEditDefects, "Edit Defects"},
    {kRightDeleteDefects, "Delete Defects"},
    {kRightDuplicateDefects, "Duplicate Defects"},
    {kRightAssignDefect, "Assign Defect"},
    {kRightEstimateResolution, "Estimate Resolution"},
    {kRightFixDefects, "Fix Defects"},
    {kRightVerifyDefects, "Verify Defects"},
    {kRightCloseDefects, "Close Defects"},
    {kRightReopenDefects, "Re-Open Defects"},
    {kRightEditClosedDefects, "Edit Closed Defects"},
    {kRightAddComment, "Add a Comment"},
    {kRightEditReleaseNotes, "Add/Edit Release Notes"},
    {kRightMergeDefects, "Merge Defects"},
}};
constexpr std::array<RightsPageRight, 6> kCustomerRights = {{
    {kRightAddCustomers, "Add Customers"},
    {kRightViewCustomers, "View Customers"},
    {kRightEditCustomers, "Edit Customers"},
    {kRightDeleteCustomers, "Delete Customers"},
    {kRightDuplicateCustomers, "Duplicate Customers"},
    {kRightMakeCustomerAUser, "Make Customer a User"},
}};
constexpr std::array<RightsPageRight, 8> kUserRights = {{
    {kRightAddUsers, "Add Users"},
    {kRightViewUsers, "View Users"},
    {kRightEditUsers, "Edit Users"},
    {kRightDeleteUsers, "Delete Users"},
    {kRightDuplicateUsers, "Duplicate Users"},
    {kRightListActiveUsers, "List Active Users"},
    {kRightEditUserLogin, "Edit User Login"},
    {kRightMakeUserACustomer, "Make User a Customer"},
}};
constexpr std::array<RightsPageRight, 6> kGroupRights = {{
    {kRightAddUserGroups, "Add Users Groups"},
    {kRightViewUserGroups, "View User Groups"},
    {kRightEditUserGroups, "Edit User Groups"},
    {kRightDeleteUserGroups, "Delete User Groups"},
    {kRightDuplicateUserGroups, "Duplicate User Groups"},
    {kRightSeeSecurityTab, "See Security Tab"},
}};
constexpr std::array<RightsPageRight, 5> kTestConfigRights = {{
    {kRightAddTestConfigs, "Add Test Configs"},
    {kRightViewTestConfigs, "View Test Configs"},
    {kRightEditTestConfigs, "Edit Test Configs"},
    {kRightDeleteTestConfigs, "Delete Test Configs"},
    {kRightDuplicateTestConfigs, "Duplicate Test Configs"},
}};
constexpr std::array<RightsPageRight, 5> kFilterRights = {{
    {kRightAddFilters, "Add Filters"},
    {kRightViewFilters, "View Filters"},
    {kRightEditFilters, "Edit Filters"},
    {kRightDeleteFilters, "Delete Filters"},
    {kRightDuplicateFilters, "Duplicate Filters"},
}};
constexpr std::array<RightsPageRight, 6> kReportRights = {{
    {kRightAddReports, "Add Reports"},
    {kRightViewReports, "View Reports"},
    {kRightEditReports, "Edit Reports"},
    {kRightDeleteReports, "Delete Reports"},
    {kRightDuplicateReports, "Duplicate Reports"},
    {kRightRunReports, "Run Reports"},
}};
constexpr std::array<RightsPageRight, 4> kTaskRights = {{
    {kRightAddTasks, "Add Tasks"},
    {kRightViewTasks, "View Tasks"},
    {kRightEditTasks, "Edit Tasks"},
    {kRightDeleteTasks, "Delete Tasks"},
}};

// The rows only view the arrays above, which have static storage, so the span RightsPageLayout
// hands out stays valid. Reordering rows reorders the reply. The sizes add up to 11 + 15 + 6 + 8 +
// 6 + 5 + 5 + 6 + 4 = 66.
const std::array<RightsPageRow, 9> kRightsPageRows = {
    RightsPageRow(kGeneralRights),  RightsPageRow(kDefectRights),     RightsPageRow(kCustomerRights),
    RightsPageRow(kUserRights),     RightsPageRow(kGroupRights),      RightsPageRow(kTestConfigRights),
    RightsPageRow(kFilterRights),   RightsPageRow(kReportRights),     RightsPageRow(kTaskRights),
};

// Stands in for a filter the session's user may not see, so that the page keeps the group's
// choice without telling its name.
constexpr std::string_view kPrivateFilterText = "(private filter)";

// A group's lists hold four-byte ids.
uint32_t ListId(const CSerializableArray& list, uint32_t index) {
    // The index counts from 1, as the loops over these lists do. Should GetAt leave the id
    // unwritten, the result is 0, which LivePerson takes as nobody and SendRights ignores.
    uint32_t id = 0;
    list.GetAt(index, &id);
    return id;
}

// Resolves an id to a person who still counts, and gives null for id 0, an unknown id, a record of
// another type and a deleted person alike. Callers therefore need a single null test.
CUserRecord* LivePerson(CDBDoc& document, uint32_t id) {
    if (id == 0) return nullptr;
    auto* person = dynamic_cast<CUserRecord*>(document.Users().FindById(id));
    return person != nullptr && !person->IsDeleted() ? person : nullptr;
}

wire::FlaggedOptionList::Entry PersonEntry(const CUserRecord& person) {
    wire::FlaggedOptionList::Entry entry;
    entry.id = person.Id();
    person.GetDisplayName(entry.text);
    return entry;
}

// Splits the people in two: members come from the group's own id list and keep its order, the rest
// from a walk over the user table. A member whose record is deleted or gone appears in neither
// list, yet the id stays in the group, because nothing here changes the group.
void SendPeople(CDBDoc& document, wire::ByteSink& out, const CUserGroupRecord& group) {
    const CSerializableArray& memberIds = group.GetMembers();
    wire::FlaggedOptionList members;
    for (uint32_t i = 1; i <= memberIds.Count(); ++i) {
        if (const CUserRecord* person = LivePerson(document, ListId(memberIds, i))) {
            members.entries.push_back(PersonEntry(*person));
        }
    }
    wire::FlaggedOptionList available;
    const CRecordTable& people = document.Users();
    for (uint32_t i = 1; i <= people.Count(); ++i) {
        auto* person = dynamic_cast<CUserRecord*>(people.RecordAt(i));
        if (person == nullptr || person->IsDeleted() || group.IsMember(person->Id())) continue;
        available.entries.push_back(PersonEntry(*person));
    }
    // The available people travel ahead of the members although they are gathered second; the
    // reader depends on this order.
    available.Encode(out);
    members.Encode(out);
}

void SendRights(wire::ByteSink& out, const CUserGroupRecord& group) {
    // Indexed by the right's own number, which starts at 1, hence the extra slot; slot 0 is not a
    // right. The group stores what is disabled, so all begin enabled and an empty list means that
    // every right is on.
    std::array<bool, CAccessControl::kRightCount + 1> enabled;
    enabled.fill(true);
    const CSerializableArray& disabled = group.GetDisabledRights();
    for (uint32_t i = 1; i <= disabled.Count(); ++i) {
        const uint32_t right = ListId(disabled, i);
        // The number comes from the group's stored list, so it is checked before it is used as an
        // index. A number outside 1 to kRightCount is skipped, and a repeated one merely clears
        // the same slot again.
        if (right >= 1 && right <= static_cast<uint32_t>(CAccessControl::kRightCount)) enabled[right] = false;
    }
    uint32_t count = 0;
    // The count goes out ahead of the pairs, so the layout is walked twice. With 66 rights the
    // block takes 4 + 66 * (4 + 2) = 400 bytes.
    for (const RightsPageRow& row : RightsPageLayout()) count += static_cast<uint32_t>(row.size());
    out.WriteU32(count);
    for (const RightsPageRow& row : RightsPageLayout()) {
        for (const RightsPageRight& right : row) {
            out.WriteU32(static_cast<uint32_t>(right.right));
            // Here the number indexes without a range check, so a right added to a row must not
            // exceed kRightCount.
            out.WriteU16(enabled[static_cast<size_t>(right.right)] ? 1 : 0);
        }
    }
}

// Whether the FILT list lists the filter by its name.
bool ListsFilter(const CWebSession& session, CFilterRecord& filter) {
    return session.CanOpenFilterList() && IsOfferedFilter(filter, session.GetUser());
}

void SendSecurityFilter(CDBDoc& document, wire::ByteSink& out, const CWebSession& session,
                        uint32_t filterId) {
    wire::OptionList list;
    list.selectedId = filterId;
    list.entries.push_back({0, "Not Filtered"});
    if (session.CanOpenFilterList()) {
        const CRecordTable& filters = document.Filters();
        for (uint32_t i = 1; i <= filters.Count(); ++i) {
            auto* filter = dynamic_cast<CFilterRecord*>(filters.RecordAt(i));
            if (filter == nullptr || !ListsFilter(session, *filter)) continue;
            wire::OptionList::Entry entry;
            entry.id = filter->Id();
            filter->GetName(entry.text);
            list.entries.push_back(std::move(entry));
        }
    }
    const bool offered = std::any_of(list.entries.begin(), list.entries.end(),
                                     [&](const auto& entry) { return entry.id == filterId; });
    if (!offered) list.entries.push_back({filterId, std::string(kPrivateFilterText)});
    list.Encode(out);
}

// The session's open group, under its lock when it is stored, and the right to change it.
CUserGroupRecord& RequireChangeableGroup(CWebSession& session) {
    // The cast gives null both when no record is open under the group table and when the open one
    // is of another type, so one test covers both.
    auto* group = dynamic_cast<CUserGroupRecord*>(session.GetOpenRecord(wire::kGroupTableCode));
    if (group == nullptr) throw WireStatus::RecordNotFound;
    // Id 0 marks a group not stored yet; no other station can have it open, so it needs no lock. A
    // stored group without the lock is refused before its rights are looked at.
    if (group->Id() != 0 && !session.HoldsLock()) throw WireStatus::OtherError;
    // The right follows the same distinction: a new group is still being added, so the right to
    // edit groups is not asked for.
    RequireRight(session, group->Id() == 0 ? kRightAddUserGroups : kRightEditUserGroups);
    return *group;
}

// Both membership commands: the same fields, one step each.
template <typename Request, typename Step>
void ChangeMembers(CGatewaySocket& socket, Step step) {
    // The request is received before the group is checked, and the ids are parsed before the step
    // runs. A refusal from any of these throws, so the step has not yet touched the member list.
    Request request;
    CWebSession& session = ReceiveWholeRequest(socket, request);
    CUserGroupRecord& group = RequireChangeableGroup(session);
    step(session.Document(), group, ParsePostedIds(request.userIds));
    // Written after the step has returned, so a step that throws leaves no success status in the
    // reply.
    socket.SendStatus(WireStatus::NoError);
}

}  // namespace

std::span<const RightsPageRow> RightsPageLayout() { return kRightsPageRows; }

bool GroupPageOffersFilter(CDBDoc& document, const CWebSession& session,
                           const CUserGroupRecord& group, uint32_t filterId) {
    if (filterId == 0 || filterId == group.GetFilterId()) return true;
    // Must stay in agreement with the loop in SendSecurityFilter: a live filter that passes
    // ListsFilter. If the two drift apart, the page offers choices this function denies, or the
    // reverse.
    CFilterRecord* filter = FindLiveFilter(document, filterId);
    return filter != nullptr && ListsFilter(session, *filter);
}

// Writes the fields one after another with no tags between them, so the order of these calls is
// the format. Flags travel as u16 values of 0 or 1, and the texts are held to kReplyTextLimit.
void SendGroupPageData(CDBDoc& document, wire::ByteSink& out, CWebSession& session,
                       CUserGroupRecord& group) {
    std::string text;
    group.GetName(text);
    out.WriteString16(text, wire::kReplyTextLimit);
    group.GetDescription(text);
    out.WriteString16(text, wire::kReplyTextLimit);
    SendPeople(document, out, group);
    out.WriteU16(group.GetIncludeInPopups() ? 1 : 0);
    SendRights(out, group);
    out.WriteU16(group.IsLimitedToOwnDefects() ? 1 : 0);
    SendSecurityFilter(document, out, session, group.GetFilterId());
    group.GetNotes(text);
    out.WriteString16(text, wire::kReplyTextLimit);
}

void AddGroupMembersCommand(CGatewaySocket& socket) {
    ChangeMembers<wire::AddGroupMembersRequest>(
        socket, [](CDBDoc& document, CUserGroupRecord& group, const std::vector<uint32_t>& ids) {
            CSerializableArray& members = group.GetMembers();
            for (const uint32_t id : ids) {
                // Only a person the user table holds joins: an id of nobody would be a member
                // the page never shows and the save would store.
                if (LivePerson(document, id) == nullptr || group.IsMember(id)) continue;
                // The 4 is the size of one stored id. Membership is tested for each id against the
                // list as it has grown so far, so a request naming person 7 twice adds 7 once.
                members.InsertAt(1, CDynamicArray::kEndIndex, &id, 4);
            }
        });
}

void RemoveGroupMembersCommand(CGatewaySocket& socket) {
    ChangeMembers<wire::RemoveGroupMembersRequest>(
        socket, [](CDBDoc&, CUserGroupRecord& group, const std::vector<uint32_t>& ids) {
            // No check against the user table here, unlike when adding: the id of a person since
            // deleted can still be taken out of the list.
            for (const uint32_t id : ids) group.RemoveUser(id);
        });
}
