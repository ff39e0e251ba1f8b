#include "server/BulkCommands.h"

#include "server/GatewaySocket.h"
#include "wire/WireProtocol.h"

// Stand-ins until the bulk commands are built.
void DeleteRecordsCommand(CGatewaySocket&) { throw wire::WireStatus::UnsupportedCommand; }
void DuplicateRecordsCommand(CGatewaySocket&) { throw wire::WireStatus::UnsupportedCommand; }
void ChangeCustomerMarkCommand(CGatewaySocket&) { throw wire::WireStatus::UnsupportedCommand; }
