// The request server as the application installs it in Services().webServer.
#pragma once

#include <memory>

#include "core/services/WebServer.h"

class CWebServer : public IWebServer {
public:
    // A CGatewayListener.
    std::unique_ptr<IGatewayListener> CreateListener() override;
    // No dialog yet: there are no web sessions to show.
    void RunActiveUsersDialog(CDBDoc& document) override;
};
