// What the user group page shows, the order its rights travel in, and the commands that move
// users into and out of the group being edited.
#pragma once

#include "wire/ByteStream.h"

class CDBDoc;
class CGatewaySocket;
class CUserGroupRecord;
class CWebSession;

// The group page's fields of group, as session may see them.
void SendGroupPageData(CDBDoc& document, wire::ByteSink& out, CWebSession& session,
                       CUserGroupRecord& group);

void AddGroupMembersCommand(CGatewaySocket& socket);     // 203
void RemoveGroupMembersCommand(CGatewaySocket& socket);  // 204
