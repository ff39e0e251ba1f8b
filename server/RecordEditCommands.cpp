#include "server/RecordEditCommands.h"

#include "server/GatewaySocket.h"
#include "wire/WireProtocol.h"

// Stand-ins until the record edit commands are built.
void LoadRecordCommand(CGatewaySocket&) { throw wire::WireStatus::UnsupportedCommand; }
void SaveOrCancelRecordCommand(CGatewaySocket&) { throw wire::WireStatus::UnsupportedCommand; }
void UpdateRecordCommand(CGatewaySocket&) { throw wire::WireStatus::UnsupportedCommand; }
void AddRecordCommand(CGatewaySocket&) { throw wire::WireStatus::UnsupportedCommand; }
