#include "server/ReportBug.h"

#include "server/GatewaySocket.h"
#include "wire/WireProtocol.h"

// Stand-in until the bug report command is built.
void ReportBugCommand(CGatewaySocket&) { throw wire::WireStatus::UnsupportedCommand; }
