/*
 * Implements the socket's buffering: ReceiveMore tops up the bytes a decoder ran short of, and
 * Flush and DiscardReply empty the gathered reply.
 */
#include "server/GatewaySocket.h"

uint16_t CGatewaySocket::ReceiveU16() {
    uint16_t value = 0;
    Receive([&](wire::ByteSource& in) { return in.ReadU16(value); });
    return value;
}

uint32_t CGatewaySocket::ReceiveU32() {
    uint32_t value = 0;
    Receive([&](wire::ByteSource& in) { return in.ReadU32(value); });
    return value;
}

void CGatewaySocket::ReceiveMore() {
    // What earlier fields took is dropped first, so the buffer holds only the fields in hand.
    if (consumed_ > 0) {
        received_.erase(received_.begin(), received_.begin() + static_cast<std::ptrdiff_t>(consumed_));
        consumed_ = 0;
    }
    uint8_t chunk[4096];
    const std::ptrdiff_t n = connection_.ReceiveSome(chunk, sizeof chunk);
    // Zero ends the request just as a negative result does; otherwise Receive would offer the
    // decoder the same bytes again.
    if (n <= 0) throw wire::WireStatus::NetworkError;
    received_.insert(received_.end(), chunk, chunk + n);
}

void CGatewaySocket::Flush() {
    std::vector<uint8_t> bytes = reply_.Take();
    reply_ = wire::ByteSink();
    if (bytes.empty()) return;
    // Set before the send, because a send that fails may already have delivered part of the reply,
    // and DiscardReply must then return false.
    sentAny_ = true;
    if (!connection_.Send(bytes.data(), bytes.size())) throw wire::WireStatus::NetworkError;
}

bool CGatewaySocket::DiscardReply() {
    reply_ = wire::ByteSink();
    return !sentAny_;
}
