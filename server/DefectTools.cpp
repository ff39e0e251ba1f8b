#include "server/DefectTools.h"

#include "server/GatewaySocket.h"
#include "wire/WireProtocol.h"

// Stand-ins until the defect tools are built.
void LoadRenumberDefectsCommand(CGatewaySocket&) { throw wire::WireStatus::UnsupportedCommand; }
void NumberDefectsCommand(CGatewaySocket&) { throw wire::WireStatus::UnsupportedCommand; }
void RenumberDefectsCommand(CGatewaySocket&) { throw wire::WireStatus::UnsupportedCommand; }
void FindDefectsCommand(CGatewaySocket&) { throw wire::WireStatus::UnsupportedCommand; }
void MergeDefectsCommand(CGatewaySocket&) { throw wire::WireStatus::UnsupportedCommand; }
