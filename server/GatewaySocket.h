// One gateway request's connection as a command sees it: the request's fields, received by the
// wire decoders, and the reply, gathered and sent in large pieces.
//
//   wire::UseFilterRequest request;
//   socket.Receive([&](wire::ByteSource& in) { return request.Decode(in); });
//   ... check the session, apply ...
//   socket.SendStatus(wire::WireStatus::NoError);      // the reply so far is buffered
//
// Receiving. A decoder is offered the bytes that have come since the previous fields ended;
// while it runs out of them, more are awaited (under the connection's limits) and it is offered
// them all again from its start, so decoders must only read. A field that breaks its limit, a
// peer that has gone or a limit passed throws wire::WireStatus::NetworkError: the request ends
// without a reply. The socket keeps no more than the fields being decoded need.
//
// Sending. The reply is written into Reply(); it goes out when it has grown past kFlushSize and
// when the request ends (HandleGatewayRequest calls Flush). A send that fails throws
// wire::WireStatus::NetworkError: whatever is left is not sent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/Tcp.h"
#include "wire/ByteStream.h"
#include "wire/WireProtocol.h"

class CGatewaySocket {
public:
    // The reply bytes held back before a send; a long list page goes out in pieces this large.
    static constexpr size_t kFlushSize = 64 * 1024;

    // code is the request's command byte, already received.
    CGatewaySocket(platform::TcpConnection& connection, uint8_t code)
        : connection_(connection), code_(code) {}

    CGatewaySocket(const CGatewaySocket&) = delete;
    CGatewaySocket& operator=(const CGatewaySocket&) = delete;

    // Runs decode (bool(wire::ByteSource&)) over the fields that follow (see above).
    template <typename Decode>
    void Receive(Decode&& decode) {
        for (;;) {
            wire::ByteSource source(received_.data() + consumed_, received_.size() - consumed_);
            if (decode(source)) {
                consumed_ += source.Consumed();
                return;
            }
            if (source.Refused()) throw wire::WireStatus::NetworkError;
            ReceiveMore();
        }
    }
    uint16_t ReceiveU16();
    uint32_t ReceiveU32();

    // The command byte the request came with: one command serves a family of codes by it.
    uint8_t Code() const { return code_; }

    // The reply being built.
    wire::ByteSink& Reply() { return reply_; }
    // Appends a status byte to the reply.
    void SendStatus(wire::WireStatus status) { reply_.WriteU8(static_cast<uint8_t>(status)); }
    // Sends what the reply holds when it has grown past kFlushSize.
    void FlushIfLarge() {
        if (reply_.Bytes().size() >= kFlushSize) Flush();
    }
    // Sends what the reply holds.
    void Flush();
    // Drops what the reply holds and has not sent: false when part of the reply went already.
    bool DiscardReply();

    platform::TcpConnection& Connection() { return connection_; }

private:
    void ReceiveMore();

    platform::TcpConnection& connection_;
    uint8_t code_;
    std::vector<uint8_t> received_;
    size_t consumed_ = 0;
    wire::ByteSink reply_;
    bool sentAny_ = false;
};
