#include "server/DefectEventCommands.h"

#include "server/GatewaySocket.h"
#include "wire/WireProtocol.h"

// Stand-ins until the event commands are built.
void EditDefectActionCommand(CGatewaySocket&) { throw wire::WireStatus::UnsupportedCommand; }
void DeleteDefectActionCommand(CGatewaySocket&) { throw wire::WireStatus::UnsupportedCommand; }
void SaveDefectActionCommand(CGatewaySocket&) { throw wire::WireStatus::UnsupportedCommand; }
void AddDefectActionCommand(CGatewaySocket&) { throw wire::WireStatus::UnsupportedCommand; }
