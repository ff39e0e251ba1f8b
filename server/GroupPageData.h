// What the user group page shows, the order its rights travel in, and the commands that move
// users into and out of the group being edited.
//
//   socket.SendStatus(wire::WireStatus::NoError);        // LoadEditGroup, the group open
//   SendRecordPageHeader(socket.Reply(), session);
//   SendGroupPageData(document, socket.Reply(), session, *group);
//
// Membership. AddGroupMembers and RemoveGroupMembers change only the member list of the session's
// open group, in memory: the users' own group ids, the project file and the other stations learn
// of it when the group is saved, and a cancel of a stored group reads the list back. Both need
// the group open under the session's lock (a group in use elsewhere answers 255 and stays as it
// is) and the right to edit groups, or to add them for a new group (else 5).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "wire/ByteStream.h"

class CDBDoc;
class CGatewaySocket;
class CUserGroupRecord;
class CWebSession;

// One check box of the group page's rights: the right's number (AccessControl.h) and its name as
// CAccessControl::GetRightName gives it.
struct RightsPageRight {
    int16_t right;
    std::string_view name;
};
using RightsPageRow = std::span<const RightsPageRight>;

// The rights the group page shows, in the nine rows of the desktop's categories (general,
// defects, customers, users, user groups, test configurations, filters, reports, tasks), each in
// its row order; the rows travel one after another. 66 rights: right 37 ("Set Own Password") is
// on no row, so the page neither shows nor changes it.
std::span<const RightsPageRow> RightsPageLayout();

// The group page's fields of group, after the record page header: NAME, DESC; AVAL, every person
// (user or customer) not deleted and not a member, in table order; INGP, the members the user
// table holds undeleted, in list order; INCL; the rights of RightsPageLayout with 1 for enabled;
// DAUS; FILT, the filters the session's user may see, with the group's filter as one entry
// "(private filter)" when the session may not see it (its name never travels); NOTE.
void SendGroupPageData(CDBDoc& document, wire::ByteSink& out, CWebSession& session,
                       CUserGroupRecord& group);

// Whether the group page of group, looked at by session, offers filterId as the group's security
// filter: 0 ("Not Filtered"), the group's filter already, or a filter the page's FILT list holds
// (one the session's user may see, when the session may open the filter list).
bool GroupPageOffersFilter(CDBDoc& document, const CWebSession& session,
                           const CUserGroupRecord& group, uint32_t filterId);

// 203: appends each listed id of a person not deleted that is not a member yet.
void AddGroupMembersCommand(CGatewaySocket& socket);
// 204: takes each listed id out of the member list.
void RemoveGroupMembersCommand(CGatewaySocket& socket);
