#include "server/SessionCommands.h"

#include <cstdint>

#include "server/GatewayConnection.h"
#include "server/GatewayReceive.h"
#include "wire/WireProtocol.h"

void GetListPermissionsCommand(platform::TcpConnection& connection) {
    const uint32_t cookie = ReceiveU32(connection);
    (void)cookie;
    RequireOpenProject();
    // No web session exists yet, so no cookie finds one.
    throw wire::WireStatus::NotLoggedIn;
}
