// The request server as the application installs it in Services().webServer.
#pragma once

#include <functional>
#include <memory>

#include "core/services/IWebServer.h"

class CWebServer : public IWebServer {
public:
    // Shows the Active Users dialog; the desktop program gives its own, so that the server
    // itself needs no user interface. Without one the command shows nothing.
    using ActiveUsersRunner = std::function<void(CDBDoc&)>;

    // A CGatewayListener.
    std::unique_ptr<IGatewayListener> CreateListener() override;
    void RunActiveUsersDialog(CDBDoc& document) override;

    void SetActiveUsersRunner(ActiveUsersRunner runner) { activeUsersRunner_ = std::move(runner); }

private:
    ActiveUsersRunner activeUsersRunner_;
};
