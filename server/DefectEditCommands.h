// The commands that edit the session's open defect and end the edit, the one-exchange add, and
// the store of a changed defect that the numbering commands share.
//
// Load (DefectPageData.h) opens the defect; UpdateDefect, AddReportedBy, RemoveReportedBy,
// AddNotifyUsers, RemoveNotifyUsers and the event commands change it in memory; SaveEditDefect
// stores it and CancelEditDefect abandons it, and both release it.
#pragma once

#include "wire/WireProtocol.h"

class CDBDoc;
class CDefectRecord;
class CGatewaySocket;

void AddDefectCommand(CGatewaySocket& socket);           // 8
void SaveEditDefectCommand(CGatewaySocket& socket);      // 12
void CancelEditDefectCommand(CGatewaySocket& socket);    // 13
void UpdateDefectCommand(CGatewaySocket& socket);        // 14
void AddReportedByCommand(CGatewaySocket& socket);       // 15
void RemoveReportedByCommand(CGatewaySocket& socket);    // 16
void AddNotifyUsersCommand(CGatewaySocket& socket);      // 211
void RemoveNotifyUsersCommand(CGatewaySocket& socket);   // 212

// Writes back a changed defect: stamps its last-modified time with now, updates it in the defect
// table and, in a multi-user project, posts the record-changed message. Sends no other notice and
// queues no mail. The store's status: wire::WireStatus::NoError, or DatabaseError when the write
// failed (nothing posted).
wire::WireStatus StoreDefectChange(CDBDoc& document, CDefectRecord& defect);
