/*
 * Reads single 1, 2 and 4 byte integers off the connection, leaving their decoding to the wire
 * reader.
 */
#include "server/GatewayReceive.h"

#include "wire/ByteStream.h"
#include "wire/WireProtocol.h"

namespace {

// N is deduced from the array, so the size received cannot differ from the buffer. The caller owns
// the array, which keeps the bytes alive while the returned source is read.
template <size_t N>
wire::ByteSource ReceiveField(platform::TcpConnection& connection, uint8_t (&bytes)[N]) {
    if (!connection.Receive(bytes, N)) throw wire::WireStatus::NetworkError;
    return wire::ByteSource(std::span<const uint8_t>(bytes, N));
}

}  // namespace

uint8_t ReceiveU8(platform::TcpConnection& connection) {
    uint8_t bytes[1];
    uint8_t value = 0;
    ReceiveField(connection, bytes).ReadU8(value);
    return value;
}

uint16_t ReceiveU16(platform::TcpConnection& connection) {
    uint8_t bytes[2];
    uint16_t value = 0;
    ReceiveField(connection, bytes).ReadU16(value);
    return value;
}

uint32_t ReceiveU32(platform::TcpConnection& connection) {
    uint8_t bytes[4];
    uint32_t value = 0;
    ReceiveField(connection, bytes).ReadU32(value);
    return value;
}
