#include "server/SessionCommands.h"

#include <cstdint>

#include "server/GatewayConnection.h"
#include "server/GatewaySocket.h"
#include "wire/WireProtocol.h"

void GetListPermissionsCommand(CGatewaySocket& socket) {
    const uint32_t cookie = socket.ReceiveU32();
    (void)cookie;
    RequireOpenProject();
    // No web session exists yet, so no cookie finds one.
    throw wire::WireStatus::NotLoggedIn;
}
