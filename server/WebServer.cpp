/*
 * Creates a new listener on each call and runs the dialog callback only when set.
 */
#include "server/WebServer.h"

#include "server/GatewayListener.h"

std::unique_ptr<IGatewayListener> CWebServer::CreateListener() {
    return std::make_unique<CGatewayListener>();
}

void CWebServer::RunActiveUsersDialog(CDBDoc& document) {
    if (activeUsersRunner_) activeUsersRunner_(document);
}
