// The commands of a web session's life that the gateway sends on its own.
#pragma once

class CGatewaySocket;

// GetListPermissions: after the command byte, the u32 log-in cookie; with no project open the
// single byte wire::WireStatus::DatabaseNotOpen answers. The reply is the session's
// u16 list permission mask alone, without a status byte; a cookie that names no session answers
// the single byte wire::WireStatus::NotLoggedIn. The gateway also uses it as its cheapest probe of
// whether the server is up and serving.
void GetListPermissionsCommand(CGatewaySocket& socket);
