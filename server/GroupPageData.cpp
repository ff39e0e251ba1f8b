#include "server/GroupPageData.h"

#include "server/GatewaySocket.h"
#include "wire/WireProtocol.h"

// Stand-ins until the group page data is built.
void SendGroupPageData(CDBDoc&, wire::ByteSink&, CWebSession&, CUserGroupRecord&) {}
void AddGroupMembersCommand(CGatewaySocket&) { throw wire::WireStatus::UnsupportedCommand; }
void RemoveGroupMembersCommand(CGatewaySocket&) { throw wire::WireStatus::UnsupportedCommand; }
