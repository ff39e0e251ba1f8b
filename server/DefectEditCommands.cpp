#include "server/DefectEditCommands.h"

#include "server/GatewaySocket.h"

// Stand-ins until the editing commands are built.
void AddDefectCommand(CGatewaySocket&) { throw wire::WireStatus::UnsupportedCommand; }
void SaveEditDefectCommand(CGatewaySocket&) { throw wire::WireStatus::UnsupportedCommand; }
void CancelEditDefectCommand(CGatewaySocket&) { throw wire::WireStatus::UnsupportedCommand; }
void UpdateDefectCommand(CGatewaySocket&) { throw wire::WireStatus::UnsupportedCommand; }
void AddReportedByCommand(CGatewaySocket&) { throw wire::WireStatus::UnsupportedCommand; }
void RemoveReportedByCommand(CGatewaySocket&) { throw wire::WireStatus::UnsupportedCommand; }
void AddNotifyUsersCommand(CGatewaySocket&) { throw wire::WireStatus::UnsupportedCommand; }
void RemoveNotifyUsersCommand(CGatewaySocket&) { throw wire::WireStatus::UnsupportedCommand; }
wire::WireStatus StoreDefectChange(CDBDoc&, CDefectRecord&) { return wire::WireStatus::DatabaseError; }
