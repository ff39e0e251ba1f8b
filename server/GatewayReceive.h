// Receiving a command's fields from the gateway. Each helper receives exactly its bytes or throws
// wire::WireStatus::NetworkError, which ends the request without a reply.
#pragma once

#include <cstdint>

#include "platform/Tcp.h"

uint8_t ReceiveU8(platform::TcpConnection& connection);
uint16_t ReceiveU16(platform::TcpConnection& connection);
uint32_t ReceiveU32(platform::TcpConnection& connection);
